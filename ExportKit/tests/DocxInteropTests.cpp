// Written packages opened by other programs: unzip and xmllint for the container and the XML,
// pandoc and python-docx for the structure, LibreOffice for the pages and the text.
#include <ExportKit/DocxWriter.h>

#include <PlatformKitTesting/OfficeProfile.h>
#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "DocxTestSupport.h"

#include <gtest/gtest.h>


#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>


using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    // Starts at a value that cannot pass for success, since the tests take 0 as success.
    int status = -1;
    std::string output; // standard output only
    // Shown in failure messages, and searched by the python-docx test to tell a missing module
    // from a real failure.
    std::string errors;
};

// Reads the whole file without newline conversion. A file that cannot be opened gives an empty
// string, so a missing conversion result shows up as failed text checks in the caller.
std::string readFile(const fs::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    std::stringstream text;
    text << stream.rdbuf();
    return text.str();
}

// Runs a program in `folder` without a shell.
Outcome run(const fs::path& folder, std::vector<std::string> arguments)
{
    // Each argument reaches the program whole, so the LibreOffice filter name with its spaces and
    // parentheses needs no quoting.
    auto result = ostrel::testing::runProgram(folder, std::move(arguments));
    return { result.status, std::move(result.output), std::move(result.errors) };
}

// Walks the folders in PATH and stops at the first that has an executable entry of this name. An
// unset PATH is read as an empty one and gives false.
bool haveProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        // An empty entry, as between two colons, would give a path relative to the current folder,
        // so it is skipped.
        if (!folder.empty() && access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Sets one environment variable for a scope.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied before setenv runs, because that call may change the text getenv
        // points to.
        if (const char* old = std::getenv(name))
            m_old = old;
        // The 1 replaces an existing value; with 0, a variable already set in the environment
        // would keep its old text.
        setenv(name, value, 1);
    }
    ~ScopedVariable()
    {
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    // Just the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* m_name;
    // No value means the variable was unset; the destructor then removes it instead of leaving it
    // set to empty text.
    std::optional<std::string> m_old;
};

// A fixed instant makes the stored creation time predictable. The python-docx test expects exactly
// this time in its "created=" line, so the two must change together.
const std::chrono::system_clock::time_point sampleDate = std::chrono::system_clock::time_point(std::chrono::seconds(1741944413));

// The sample document with its picture (200 x 100 pixels) and its diagram (40 x 40).
fs::path writeSample(const TemporaryFolder& folder, std::string_view name, const PageSize& page)
{
    DocxWriter::Images images;
    images["pic.png"] = { pngImage(200, 100), 200, 100, "image/png" };
    const std::vector<DocxImage> diagrams { { pngImage(40, 40), 40, 40, "image/png" } };
    const Bytes archive = DocxWriter::write(bytesOf(sampleTokens()), "Sample & Title", images, diagrams, page, sampleDate);
    const fs::path path = folder / name;
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // another program opens the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    return path;
}

}

// Text meant to break the XML (markup characters, quotes, controls, noncharacters), written as
// a JSON string body.
std::string hostileTokens()
{
    // In a raw string the backslash sequences stay as JSON escapes, and the token parser turns
    // them into the real characters. XML 1.0 allows U+0001, U+000B, U+FFFE and U+FFFF not even as
    // character references, so escaping alone cannot make this text well formed.
    const std::string nasty = R"(<&>\"'\t\r\n\u0001\u000b\ufffe\uffff]]>)";
    const std::string text = R"({"type":"text","content":")" + nasty + R"("})";
    // The heading id and the link target hold the same quote and less-than sign, so the test
    // covers identifiers as well as text, titles, code and a raw HTML cell.
    return R"([{"type":"heading_open","tag":"h1","id":"a\"b<c"},)" + inlineToken(text) + R"(,{"type":"heading_close"},)"
        + paragraphTokens(text + R"(,{"type":"link_open","href":"#a\"b<c","title":")" + nasty + R"("},)" + text
            + R"(,{"type":"link_close"},{"type":"image","src":"p.png","content":")" + nasty + R"(","title":")" + nasty
            + R"("},{"type":"code_inline","content":")" + nasty + R"("})")
        + R"(,{"type":"fence","info":"x","content":")" + nasty + R"("},{"type":"html_block","content":"<td>)" + nasty
        + R"(</td>"}])";
}

// Checks the package in layers: unzip tests the archive, then xmllint parses each extracted XML
// part, then the picture files are looked for. Unlike the tests below, it has no haveProgram check
// and so does not skip when a tool is absent.
TEST(DocxInterop, ArchiveAndEveryPartAreWellFormed)
{
    struct Case {
        const char* name;
        std::string tokens;
        int pictures;
    };
    const Case cases[] = {
        { "sample", sampleTokens(), 2 },
        { "hostile", hostileTokens(), 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder folder;
        DocxWriter::Images images;
        // The hostile tokens name only p.png, so that case expects one picture although pic.png
        // and a diagram are offered too. The sample expects two: its picture and its diagram.
        images["pic.png"] = { pngImage(200, 100), 200, 100, "image/png" };
        images["p.png"] = { pngImage(1, 1), 1, 1, "image/png" };
        const std::vector<DocxImage> diagrams { { pngImage(40, 40), 40, 40, "image/png" } };
        // The title does not pass through JSON, so its bad characters are written as bytes: 01 is
        // a control character, and EF BF BE is U+FFFE in UTF-8.
        const Bytes archive = DocxWriter::write(bytesOf(c.tokens), "Title <&> \"\x01\xEF\xBF\xBE", images, diagrams,
            PageSize::a4(), sampleDate);
        const fs::path docx = folder / "test.docx";
        std::ofstream(docx, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

        const Outcome test = run(folder.path(), { "unzip", "-t", docx.string() });
        EXPECT_EQ(test.status, 0) << test.output << test.errors;
        EXPECT_TRUE(contains(test.output, "No errors detected")) << test.output;

        const fs::path extracted = folder / "extracted";
        const Outcome unzip = run(folder.path(), { "unzip", "-q", docx.string(), "-d", extracted.string() });
        // Stops here on failure, because the checks below need the extracted tree.
        ASSERT_EQ(unzip.status, 0) << unzip.errors;
        int parts = 0;
        for (const auto& entry : fs::recursive_directory_iterator(extracted)) {
            const std::string name = entry.path().filename().string();
            // Relationship parts are XML too. The name's ending is compared because
            // path::extension() is empty for a file called just ".rels".
            if (!name.ends_with(".xml") && !name.ends_with(".rels"))
                continue;
            ++parts;
            SCOPED_TRACE(entry.path().string());
            const Outcome lint = run(folder.path(), { "xmllint", "--noout", entry.path().string() });
            EXPECT_EQ(lint.status, 0) << lint.errors;
        }
        // Both cases must give the same nine parts. The count also keeps the loop from passing
        // after finding nothing to check, and it has to change when the writer gains or loses a
        // part.
        EXPECT_EQ(parts, 9);
        // Picture files are numbered from 1. Only the expected ones are looked for; an additional
        // file would not fail the test.
        for (int i = 1; i <= c.pictures; ++i)
            EXPECT_TRUE(fs::exists(extracted / ("word/media/image" + std::to_string(i) + ".png")));
    }
}

TEST(DocxInterop, PandocFindsTheStructure)
{
    if (!haveProgram("pandoc"))
        GTEST_SKIP() << "pandoc is not installed";
    TemporaryFolder folder;
    const fs::path docx = writeSample(folder, "sample.docx", PageSize::a4());
    const Outcome json = run(folder.path(), { "pandoc", "-f", "docx", "-t", "json", docx.string() });
    ASSERT_EQ(json.status, 0) << json.errors;
    // Each construct in document order.
    const char* expected[] = {
        R"({"t":"Header","c":[1,["introduction")",
        R"(["#results",""])",
        R"(["https://example.com/docs?a=1&b=2",""])",
        R"({"t":"Strong","c":[{"t":"Str","c":"Bold"})",
        R"({"t":"BulletList","c":[[{"t":"Para","c":[{"t":"Str","c":"Apple"}]}])",
        R"({"t":"OrderedList","c":[[3,{"t":"Decimal"},{"t":"Period"}])",
        R"({"t":"Table")",
        R"({"t":"Str","c":"Pears"})",
        R"([["width","2.0833333333333335in"],["height","1.0416666666666667in"]])",
        R"(["media/image1.png",""])",
        R"(["media/image2.png",""])",
        R"({"t":"BlockQuote","c":[{"t":"Para","c":[{"t":"Str","c":"Quoted"})",
        R"({"t":"Header","c":[2,["results")",
    };
    // Each search starts where the last piece was found, so the pieces must occur in the order
    // listed. The link to "#results" is therefore found early and the heading it points to last.
    // An image's size precedes its path in pandoc's JSON, hence width and height before
    // image1.png: 200 / 96 = 2.0833 inches and 100 / 96 = 1.0417.
    std::size_t previous = 0;
    for (const char* piece : expected) {
        SCOPED_TRACE(piece);
        const std::size_t at = json.output.find(piece, previous);
        // Must stop the test: npos as the next starting point would make the remaining searches
        // fail as well.
        ASSERT_NE(at, std::string::npos) << json.output;
        previous = at;
    }
}

TEST(DocxInterop, PythonDocxReadsStylesTitleAndPictures)
{
    if (!haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    TemporaryFolder folder;
    const fs::path docx = writeSample(folder, "sample.docx", PageSize::letter());
    // Prints one labelled line per fact, so plain substring checks can read the result. A style
    // that is missing raises an error in the lookup and ends the script with a non-zero status.
    // The paragraphs listed are those of the body; table text comes from the cells line, row by
    // row.
    const fs::path script = folder.write("read.py",
        "import sys, docx\n"
        "d = docx.Document(sys.argv[1])\n"
        "print('title=' + d.core_properties.title)\n"
        "print('created=' + d.core_properties.created.isoformat())\n"
        "for s in ('Heading 1', 'Heading 2', 'Quote', 'Code', 'List Paragraph', 'Table Grid', 'Hyperlink', 'Inline Code'):\n"
        "    print('style=' + d.styles[s].name)\n"
        "for p in d.paragraphs:\n"
        "    print('paragraph=' + p.style.name + '|' + p.text)\n"
        "for shape in d.inline_shapes:\n"
        "    print('picture=%d x %d' % (shape.width, shape.height))\n"
        "print('tables=%d' % len(d.tables))\n"
        "print('cells=' + ','.join(c.text for c in d.tables[0]._cells))\n"
        "section = d.sections[0]\n"
        "print('page=%d x %d' % (section.page_width.twips, section.page_height.twips))\n");
    // The system interpreter, which has the python-docx package.
    const std::string python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    const Outcome read = run(folder.path(), { python, script.string(), docx.string() });
    // Whether the package is there is known only after the script has run. Any other error still
    // fails the assertion below.
    if (read.status != 0 && contains(read.errors, "No module named 'docx'"))
        GTEST_SKIP() << "python-docx is not installed";
    ASSERT_EQ(read.status, 0) << read.errors;
    // Entries are matched separately, so their order is not checked, but an entry with several
    // lines needs those lines next to each other. Sizes are in EMU, 9525 to a pixel at 96 per
    // inch: 200 x 9525 = 1905000 and 40 x 9525 = 381000. The page is in twips: 8.5 x 1440 = 12240.
    const char* lines[] = {
        "title=Sample & Title\n",
        "created=2025-03-14T09:26:53\n",
        "style=Heading 1\nstyle=Heading 2\nstyle=Quote\nstyle=Code\nstyle=List Paragraph\nstyle=Table Grid\n"
        "style=Hyperlink\nstyle=Inline Code\n",
        "paragraph=Heading 1|Introduction\n",
        "paragraph=List Paragraph|Apple\n",
        "paragraph=List Paragraph|\u2612 Done task\n",
        "paragraph=List Paragraph|Fourth\n",
        "paragraph=Code|int main() {\n    return 0;\n}\n",
        "paragraph=Quote|Quoted words\n",
        "paragraph=Heading 2|Results\n",
        "picture=1905000 x 952500\npicture=381000 x 381000\n",
        "tables=1\ncells=Name,Count,Pears,42\n",
        "page=12240 x 15840\n",
    };
    for (const char* line : lines)
        EXPECT_TRUE(contains(read.output, line)) << line << "\n" << read.output;
}

// Writes the sample under two locales without naming a page size, then has LibreOffice turn it
// into PDF for the page size and into plain text for the content.
TEST(DocxInterop, LibreOfficeConvertsToPagesOfTheRegion)
{
    if (!haveProgram("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    struct Case {
        const char* locale;
        const char* pageSize;
    };
    // PDF points are twentieths of an inch's 1440 twips: 12240 / 20 = 612 and 15840 / 20 = 792.
    const Case cases[] = {
        { "en_US.UTF-8", "612 x 792 pts (letter)" },
        { "de_DE.UTF-8", "595.304 x 841.89 pts (A4)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        TemporaryFolder folder;
        DocxWriter::Images images;
        images["pic.png"] = { pngImage(200, 100), 200, 100, "image/png" };
        Bytes archive;
        {
            // The locale is changed just while the package is written. It is restored before
            // soffice starts, so the page size in the PDF has to come from the document.
            ScopedVariable all("LC_ALL", c.locale);
            archive = DocxWriter::write(bytesOf(sampleTokens()), "Sample", images, {});
        }
        const fs::path docx = folder / "sample.docx";
        std::ofstream(docx, std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
        // The profile lies in this case's temporary folder, and both conversions below use it.
        const std::string profile = officeProfileArgument(folder / "profile");
        // LibreOffice names the result after the input, so sample.docx becomes sample.pdf here and
        // sample.txt below.
        const Outcome pdf = run(folder.path(), { "soffice", profile, "--headless", "--convert-to", "pdf", "--outdir",
                                                   folder.path().string(), docx.string() });
        ASSERT_EQ(pdf.status, 0) << pdf.output << pdf.errors;
        const Outcome info = run(folder.path(), { "pdfinfo", (folder / "sample.pdf").string() });
        ASSERT_EQ(info.status, 0) << info.errors;
        EXPECT_TRUE(contains(info.output, c.pageSize)) << info.output;

        const Outcome text = run(folder.path(), { "soffice", profile, "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                                                    "--outdir", folder.path().string(), docx.string() });
        ASSERT_EQ(text.status, 0) << text.output << text.errors;
        const std::string plain = readFile(folder / "sample.txt");
        for (const char* expected : { "Introduction", "the results", "Bold words", "Apple", "Fourth", "Pears", "42",
                 "return 0;", "Quoted words", "Results", "Final paragraph & more" }) {
            EXPECT_TRUE(contains(plain, expected)) << expected << "\n" << plain;
        }
    }
}
