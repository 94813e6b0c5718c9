/*
 * Holds the link scanner against the renderer. The same Markdown goes through
 * LinkScanner::fileLinks and ScriptRenderer::links, fileTargets resolves both lists against one
 * document path, and the resulting sets of files are compared. The scanner may answer with
 * nullopt, which leaves the note to the renderer and differs from an empty list, which claims
 * there are no links. The two hand-written tables each demand one of these answers; the
 * specification's examples and the generated notes pass over nullopt, and so demand a least number
 * of real answers instead.
 */
#include <AppModel/LinkScanner.h>
#include <AppModel/LinkTarget.h>

#include <RenderKit/ScriptRenderer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

const fs::path document = "/library/notes/note.md";

// The files the index keeps for a list of link destinations.
std::set<std::string> fileTargets(const std::vector<std::string>& links)
{
    // A set drops order and repeats, so the two sides need to agree only on which files are
    // linked, not on how often or in what sequence.
    std::set<std::string> files;
    for (const auto& link : links) {
        LinkTarget target(link, document);
        if (target.kind == LinkTarget::Kind::file)
            files.insert(target.url);
    }
    return files;
}

ScriptRenderer& renderer()
{
    // Made on the first call and then shared by the tests of this process, because the generated
    // notes alone may ask for links thousands of times.
    static ScriptRenderer made;
    return made;
}

std::set<std::string> renderersFiles(std::string_view markdown)
{
    return fileTargets(renderer().links(markdown));
}

// Each case is checked twice against the same expected set: first the renderer, which shows that
// the table itself is right, then the scanner. An empty set in the table still requires the
// scanner to answer.
TEST(LinkScannerTest, FindsTheFilesTheRendererFinds)
{
    using Files = std::set<std::string>;
    struct Case {
        const char* name;
        const char* markdown;
        Files files;
    };
    const Case cases[] = {
        { "relative", "See [a](a.md) and [b](sub/b.md).", { "/library/notes/a.md", "/library/notes/sub/b.md" } },
        { "anchor and query", "[a](a.md#part) [b](b.md?x=1) [c](#only)", { "/library/notes/a.md", "/library/notes/b.md" } },
        { "percent-encoded", "[a](my%20notes.md) [b](%C3%BCber.md)", { "/library/notes/my notes.md", "/library/notes/über.md" } },
        { "written with spaces", "[a](<my notes.md>) [b](über.md)", { "/library/notes/my notes.md", "/library/notes/über.md" } },
        { "into a folder", "[f](../other/) [g](sub)", { "/library/other/", "/library/notes/sub" } },
        { "out of the library", "[o](../../outside.md)", { "/outside.md" } },
        { "web, mail, absolute and other schemes", "[w](https://e.org/a.md) [m](mailto:a@b.c) [p](/etc/x.md) [j](javascript:x)", {} },
        { "escapes", "[a](a\\(1\\).md) \\[b](b.md) [c\\](c.md)", { "/library/notes/a(1).md" } },
        { "balanced parentheses and a title", "[a](a(1).md \"Title\") [b](b.md 'x') [c](c.md (y))",
            { "/library/notes/a(1).md", "/library/notes/b.md", "/library/notes/c.md" } },
        { "code spans hide links", "`[a](a.md)` and ``[b](b.md)`` but [c](c.md)", { "/library/notes/c.md" } },
        { "an unclosed code span does not", "`[a](a.md)", { "/library/notes/a.md" } },
        { "fenced code hides links", "```\n[a](a.md)\n```\n~~~md\n[b](b.md)\n~~~\n[c](c.md)", { "/library/notes/c.md" } },
        { "indented code hides links", "text\n\n    [a](a.md)\n\n[b](b.md)", { "/library/notes/b.md" } },
        { "images are not links, links in their descriptions are", "![i](i.png) ![x [l](l.md)](i.png)", { "/library/notes/l.md" } },
        { "a link around an image", "[![i](i.png)](target.md)", { "/library/notes/target.md" } },
        { "the inner of nested links wins", "[a [b](b.md)](a.md)", { "/library/notes/b.md" } },
        { "references", "[full][r] [collapsed][] [shortcut] [Other Case][R]\n\n[r]: r.md\n[collapsed]: c.md\n[shortcut]: <s t.md> \"t\"\n",
            { "/library/notes/r.md", "/library/notes/c.md", "/library/notes/s t.md" } },
        { "the first definition wins", "[x]\n\n[x]: one.md\n[x]: two.md\n", { "/library/notes/one.md" } },
        { "an undefined reference is text", "[nothing] [x][nothing]\n\n[x]: x.md\n", {} },
        { "a definition with a title on the next line", "[t]\n\n[t]: t.md\n  \"title\"\n", { "/library/notes/t.md" } },
        { "lists and quotes", "- [a](a.md)\n  - [b](b.md)\n1. [c](c.md)\n\n> [d](d.md)\n> > [e](e.md)\n",
            { "/library/notes/a.md", "/library/notes/b.md", "/library/notes/c.md", "/library/notes/d.md", "/library/notes/e.md" } },
        { "a link over two lines", "[two\nlines](two.md) and [in a\n> quote](q.md)", { "/library/notes/two.md" } },
        { "lazy lines of a quote", "> [a\nb](ab.md)\n", { "/library/notes/ab.md" } },
        { "headings", "# [h](h.md)\nSetext [s](s.md)\n---\n", { "/library/notes/h.md", "/library/notes/s.md" } },
        { "tables", "| a | b |\n|---|:-:|\n| [x](x.md) | `[y](y.md)` |\n| [z|w](z.md) |\n",
            { "/library/notes/x.md" } },
        { "Windows line ends", "[a](a.md)\r\n\r\n    [b](b.md)\r\n", { "/library/notes/a.md" } },
        { "autolinks are web addresses", "See <https://e.org/[a](a.md)> <me@e.org>", {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(renderersFiles(c.markdown), c.files);
        auto scanned = LinkScanner::fileLinks(c.markdown);
        // Has to be an ASSERT: the next line dereferences the optional. A nullopt here ends the
        // whole test, so the cases after it do not run.
        ASSERT_TRUE(scanned.has_value());
        EXPECT_EQ(fileTargets(*scanned), c.files);
    }
}

TEST(LinkScannerTest, LeavesToTheRendererWhatItDoesNotFollow)
{
    struct Case {
        const char* name;
        const char* markdown;
    };
    const Case cases[] = {
        { "a raw HTML block", "<div>\n[a](a.md)\n</div>\n" },
        { "raw HTML inline", "<span>[a](a.md)</span>" },
        { "a bare web address", "see https://e.org/[a](a.md)" },
        { "a label outside ASCII", "[Über]\n\n[über]: u.md\n" },
        { "an entity in a file's name", "[a](a&amp;b.md)" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty list would fail here as well. For "<div>\n[a](a.md)\n</div>\n" it would say
        // that the note links to no file, while nullopt says that the scanner does not decide.
        EXPECT_EQ(LinkScanner::fileLinks(c.markdown), std::nullopt);
    }
}

struct Example {
    int number = 0;
    std::string markdown;
};

// The examples of the CommonMark specification ("→" stands for a tab).
std::vector<Example> commonMarkExamples(const fs::path& spec)
{
    // If the file cannot be opened, the first getline fails and the list comes back empty; the
    // caller's check on the size turns that into a failure.
    std::ifstream stream(spec);
    std::vector<Example> examples;
    std::string line;
    // An example opens with this fence plus " example" and closes with the fence alone. Whole
    // lines are compared, so shorter fences inside an example are kept as its text.
    const std::string fence(32, '`');
    // inExample covers the whole block, inMarkdown only its first part, up to the line with a
    // single dot. What follows the dot is the expected HTML, which is skipped.
    bool inExample = false, inMarkdown = false;
    while (std::getline(stream, line)) {
        if (!inExample && line == fence + " example") {
            inExample = inMarkdown = true;
            // The size is read before the new element goes in, so the first example gets 0 + 1 = 1
            // and the numbers follow the order in the file.
            examples.push_back({ static_cast<int>(examples.size()) + 1, {} });
            continue;
        }
        if (!inExample)
            continue;
        if (line == fence) {
            inExample = false;
            continue;
        }
        if (inMarkdown && line == ".") {
            inMarkdown = false;
            continue;
        }
        if (!inMarkdown)
            continue;
        // The arrow takes three bytes in UTF-8, hence the 3 in the replacement. The search starts
        // over from the front each time and ends because a tab never brings in a new arrow.
        for (std::size_t at; (at = line.find("\u2192")) != std::string::npos;)
            line.replace(at, 3, "\t");
        // getline takes the line end away; it is put back so that the example's block structure
        // survives.
        examples.back().markdown += line + "\n";
    }
    return examples;
}

TEST(LinkScannerTest, AgreesWithTheRendererOnTheCommonMarkExamples)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    auto spec = fs::path(source) / "node_modules/commonmark-spec/spec.txt";
    if (!fs::exists(spec))
        GTEST_SKIP() << "needs " << spec;
    auto examples = commonMarkExamples(spec);
    // Guards against a specification whose examples are no longer recognised: with an empty list
    // the loop below would compare nothing.
    ASSERT_GT(examples.size(), 600u);
    // Counts the examples the scanner answered. Without the lower bound at the end, a scanner that
    // always returned nullopt would pass.
    int sure = 0;
    for (const auto& example : examples) {
        auto scanned = LinkScanner::fileLinks(example.markdown);
        if (!scanned)
            continue;
        ++sure;
        EXPECT_EQ(fileTargets(*scanned), renderersFiles(example.markdown))
            << "example " << example.number << ":\n" << example.markdown;
    }
    // Raw HTML and bare addresses aside, the scanner decides nearly every example itself.
    EXPECT_GT(sure, 450);
}

// Notes put together from pieces that make, hide and break links, against the renderer.
TEST(LinkScannerTest, AgreesWithTheRendererOnGeneratedNotes)
{
    // Many pieces are halves on purpose, so that links arise or break only where they are joined:
    // "[", "text" and "](x.md)" make "[text](x.md)", and a "`" on both sides turns that into code.
    const std::vector<std::string> pieces = {
        "[a](a.md)", "[b](<b c.md>)", "[c](c.md \"t\")", "[d][r]", "[r]", "[R][]", "![i](i.png)", "![x [l](l.md)](i.png)",
        "[", "]", "(", ")", "`", "``", "\\", "\\[", "*", "_", "~~", "<", ">", "<x:y>", "&", "#", "!", "|", "\"", "'",
        ":", " ", "  ", "\t", "\n", "\n\n", "\n    ", "\n> ", "\n- ", "\n1. ", "\n  ", "\n```\n", "\n~~~\n", "\n---\n",
        "\n===\n", "\n# ", "\n[r]: r.md\n", "\n[r]:\n<s.md>\n", "\n| a | b |\n|---|---|\n", "text", "ü", "%20",
        "e.md#x", "../up.md", "sub/", "](", "][", "]:", "](x.md)", "[y]: y.md", "\n[y]: ",
    };
    // The fixed seed makes a failure repeatable. The generator's numbers are set by the standard,
    // but the distributions may map them differently in another standard library, which then gives
    // other notes.
    std::mt19937 random(20261217);
    // Both bounds are inclusive, hence the - 1; without it pieces[pick(random)] could read past
    // the end.
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(1, 24);
    int sure = 0;
    for (int note = 0; note < 3000; ++note) {
        std::string markdown;
        for (int count = length(random); count > 0; --count)
            markdown += pieces[pick(random)];
        auto scanned = LinkScanner::fileLinks(markdown);
        if (!scanned)
            continue;
        ++sure;
        // Stops at the first note that differs and prints it, where the test on the specification
        // goes on to list each example that differs.
        ASSERT_EQ(fileTargets(*scanned), renderersFiles(markdown)) << "note:\n" << markdown;
    }
    EXPECT_GT(sure, 1500);
}

}
}
