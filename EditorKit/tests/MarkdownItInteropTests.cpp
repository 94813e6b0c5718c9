// Command output read by markdown-it 15, the renderer the reader uses: each command must give the
// structure it means. Needs node and the project's pinned node_modules/markdown-it.
#include <EditorKit/MarkdownCommands.h>
#include <EditorKit/Utf16.h>

#include "TestSupport.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using CommandKind = MarkdownCommand::Kind;

// Tries a folder given directly first, then the package below the source root: a root of "/src"
// gives "/src/node_modules/markdown-it". A candidate without package.json is passed over, so a
// stale first variable does not hide a good second one.
std::optional<fs::path> markdownItFolder()
{
    for (const char* variable : { "OSTREL_MARKDOWN_IT_DIR", "OSTREL_SOURCE_DIR" }) {
        const char* value = std::getenv(variable);
        if (!value)
            continue;
        // The view makes this a comparison of characters; two char pointers would compare
        // addresses.
        fs::path folder = std::string_view(variable) == "OSTREL_SOURCE_DIR" ? fs::path(value) / "node_modules/markdown-it"
                                                                             : fs::path(value);
        if (fs::exists(folder / "package.json"))
            return folder;
    }
    return std::nullopt;
}

// Each test edits a text with a command, may type over the selection it leaves, and counts the
// tokens markdown-it makes of the result. Skipping in SetUp keeps the test body from running,
// which is why tokenTypes() can use the folder unchecked.
class MarkdownItInteropTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = markdownItFolder();
        if (!folder)
            GTEST_SKIP() << "node_modules/markdown-it is not installed";
    }

    // The block token types markdown-it makes of `markdown`, space-separated.
    std::string tokenTypes(const std::string& markdown)
    {
        // Passing the text through a file spares its line breaks and quotes any command-line
        // escaping.
        auto input = temporary.write("input.md", markdown);
        // With "node -e" there is no script path among the arguments, so argv[1] is the package
        // folder and argv[2] the input file. Inline marks stay nested in an "inline" token and do
        // not show in the list.
        const std::string script = "const md = require(process.argv[1])();"
                                   "const src = require('fs').readFileSync(process.argv[2], 'utf8');"
                                   "process.stdout.write(md.parse(src, {}).map(t => t.type).join(' '));";
        auto output = testing::runProgram({ "node", "-e", script, folder->string(), input.string() });
        EXPECT_TRUE(output) << "node failed";
        return output.value_or("");
    }

    // Typed text replaces the selection the edit leaves, as a user would fill in a placeholder.
    // Without an edit the text comes back unchanged and nothing is typed, so the caller's token
    // counts reveal it.
    static std::string applied(std::string_view text, TextRange selection, const std::optional<TextEdit>& edit,
        std::string_view typed = "")
    {
        auto units = toUtf16(text);
        if (!edit)
            return std::string(text);
        units.replace(edit->range.location, edit->range.length, edit->replacement);
        if (!typed.empty())
            units.replace(edit->selection.location, edit->selection.length, toUtf16(typed));
        (void)selection;
        return toUtf8(units);
    }

    // Counts plain substrings, so a needle must not occur inside another token's name: "th_open"
    // is fine beside "thead_open".
    static std::size_t count(const std::string& haystack, std::string_view needle)
    {
        std::size_t found = 0;
        for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1))
            ++found;
        return found;
    }

    std::optional<fs::path> folder;
    testing::TemporaryFolder temporary;
};

TEST_F(MarkdownItInteropTest, TableFenceAndRule)
{
    const auto u = [](std::string_view s) { return toUtf16(s); };
    {
        auto text = u("Some text");
        // "Name" lands on the selected first header cell. Two header cells and a single paragraph
        // show that the table parsed and "Some text" stayed out of it.
        auto markdown = applied("Some text", { 4, 0 }, MarkdownCommands::apply(CommandKind::insertTable, text, { 4, 0 }), "Name");
        auto tokens = tokenTypes(markdown);
        EXPECT_EQ(count(tokens, "table_open"), 1u) << markdown;
        EXPECT_EQ(count(tokens, "th_open"), 2u) << markdown;
        EXPECT_EQ(count(tokens, "paragraph_open"), 1u) << markdown;
    }
    {
        auto text = u("let x = 1\nlet y = 2");
        // The 19 units are the whole text, two lines of nine and a break, so the result must be
        // one fence with nothing around it.
        auto markdown = applied("let x = 1\nlet y = 2", { 0, 19 }, MarkdownCommands::apply(CommandKind::codeBlock, text, { 0, 19 }));
        auto tokens = tokenTypes(markdown);
        EXPECT_EQ(tokens, "fence") << markdown;
    }
    {
        // A rule right under a line of text must not make that line a heading.
        auto text = u("Title\nNext");
        auto markdown = applied("Title\nNext", { 2, 0 }, MarkdownCommands::apply(CommandKind::horizontalRule, text, { 2, 0 }));
        auto tokens = tokenTypes(markdown);
        EXPECT_EQ(count(tokens, "heading_open"), 0u) << markdown;
        EXPECT_EQ(count(tokens, "hr"), 1u) << markdown;
        EXPECT_EQ(count(tokens, "paragraph_open"), 2u) << markdown;
    }
}

// Markdown starts a new list when the bullet character or number delimiter changes, so "3)" has to
// continue with "4)". One list token with two items proves that it did.
TEST_F(MarkdownItInteropTest, ContinuedListsStayOneList)
{
    struct Case {
        const char* text;
        const char* listToken;
    } cases[] = {
        { "- first", "bullet_list_open" },
        { "9. ninth", "ordered_list_open" },
        { "3) third", "ordered_list_open" },
        { "- [ ] task", "bullet_list_open" },
        { "  * nested", "bullet_list_open" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto text = toUtf16(c.text);
        // The caret is the length in UTF-16 units, taken from the converted text and not from the
        // bytes.
        TextRange caret { text.size(), 0 };
        auto markdown = applied(c.text, caret, MarkdownCommands::newline(text, caret), "next");
        auto tokens = tokenTypes(markdown);
        EXPECT_EQ(count(tokens, c.listToken), 1u) << markdown;
        EXPECT_EQ(count(tokens, "list_item_open"), 2u) << markdown;
    }
    // Blank lines between numbered items do not end a list, so three items in one list are
    // expected.
    auto text = toUtf16("a\n\nb\n\nc");
    auto markdown = applied("a\n\nb\n\nc", { 0, text.size() }, MarkdownCommands::apply(CommandKind::numberedList, text, { 0, text.size() }));
    auto tokens = tokenTypes(markdown);
    EXPECT_EQ(count(tokens, "ordered_list_open"), 1u) << markdown;
    EXPECT_EQ(count(tokens, "list_item_open"), 3u) << markdown;
}

TEST_F(MarkdownItInteropTest, HeadingsQuotesAndInlineMarks)
{
    auto text = toUtf16("Title");
    auto tokens = tokenTypes(applied("Title", { 0, 0 }, MarkdownCommands::apply(MarkdownCommand::heading(2), text, { 0, 0 })));
    EXPECT_EQ(tokens, "heading_open inline heading_close");
    tokens = tokenTypes(applied("Title", { 0, 0 }, MarkdownCommands::apply(CommandKind::quote, text, { 0, 0 })));
    EXPECT_EQ(tokens, "blockquote_open paragraph_open inline paragraph_close blockquote_close");
    auto word = toUtf16("a word here");
    // Typing the same word again shows that the selection lies inside the marks; had it covered
    // them, the asterisks would be gone.
    auto markdown = applied("a word here", { 2, 4 }, MarkdownCommands::apply(CommandKind::bold, word, { 2, 4 }), "word");
    EXPECT_EQ(markdown, "a **word** here");
}

}
}
