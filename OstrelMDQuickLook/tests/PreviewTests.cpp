/*
 * Checks the preview from the inside out: decoding and refusing files, building the page and its
 * log entries, the lazily created output file, and the command as a real child process. The
 * command tests go through runPreview, which collects exit status and both output streams. The
 * other tests call the functions directly, with LogCapture where log entries matter. Files are
 * made in a TemporaryFolder of the test's own, so the tests do not depend on each other.
 */
#include "PreviewOutput.h"
#include "PreviewProvider.h"
#include "PreviewText.h"

#include <RenderKit/RenderResources.h>

#include <PlatformKit/FileError.h>
#include <PlatformKit/Logger.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>

using namespace ostrel;
using ostrel::testing::contentsOf;
using ostrel::testing::TemporaryFolder;

namespace {

// The status stays -1 when the program could not be started at all.
struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the command to its end and returns what it printed. `resources`, when given, replaces the
// folder of render resources for the child alone; the test's own environment is not changed.
Run runPreview(std::vector<std::string> arguments, std::optional<std::string> resources = std::nullopt)
{
    // Holds pointers into `program` and `arguments`, so both must stay alive and unchanged until
    // the spawn returns. The list ends with a null pointer, as exec expects.
    std::vector<char*> argv;
    std::string program = OSTRELMD_PREVIEW_PROGRAM;
    argv.push_back(program.data());
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    gchar* out = nullptr;
    gchar* err = nullptr;
    gint status = 0;
    GError* error = nullptr;
    Run run;
    gchar** environment = g_get_environ();
    // g_environ_setenv takes the array and may return another one, so its result must replace the
    // old pointer.
    if (resources)
        environment = g_environ_setenv(environment, RenderResources::environmentVariable, resources->c_str(), TRUE);
    // Without a search flag the program is not looked up in PATH; the first argument must be a
    // path to it.
    bool spawned = g_spawn_sync(nullptr, argv.data(), environment, G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error);
    g_strfreev(environment);
    if (!spawned) {
        ADD_FAILURE() << error->message;
        g_clear_error(&error);
        return run;
    }
    // Folds the wait status into 0 for success and 1 for anything else, so the usage exit code 2
    // also arrives here as 1.
    run.status = g_spawn_check_wait_status(status, nullptr) ? 0 : 1;
    run.out = out ? out : "";
    run.err = err ? err : "";
    g_free(out);
    g_free(err);
    return run;
}

}

// The UTF-16 cases pass their length, 8, because the zero bytes would otherwise end the string
// early. The windows-1252 case is not valid UTF-8: its byte E9 becomes C3 A9 and its byte 80
// becomes E2 82 AC, the euro sign.
TEST(PreviewText, Decoding)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        { "utf-8", "caf\xC3\xA9", "caf\xC3\xA9" },
        { "utf-8 bom", "\xEF\xBB\xBF# x", "# x" },
        { "utf-16le bom", std::string("\xFF\xFE#\0 \0x\0", 8), "# x" },
        { "utf-16be bom", std::string("\xFE\xFF\0#\0 \0x", 8), "# x" },
        { "windows-1252", "caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC" },
        { "empty", "", "" },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(readPreviewText(folder.write("file.md", entry.bytes)), entry.text);
    }
}

TEST(PreviewText, RefusesWhatIsNoRegularFile)
{
    TemporaryFolder folder;
    auto fifo = folder / "pipe.md";
    // No writer ever opens this pipe, so a plain blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        FileErrorCode code;
    } cases[] = {
        { fifo, FileErrorCode::notRegularFile },
        { folder.path(), FileErrorCode::isFolder },
        { folder / "missing.md", FileErrorCode::noSuchFile },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.path.string());
        try {
            readPreviewText(entry.path);
            // Reached only when the read did not throw, which is the failure here.
            ADD_FAILURE() << "read";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), entry.code);
        }
    }
}

TEST(PreviewProvider, BuildsThePage)
{
    TemporaryFolder folder;
    LogCapture log;
    auto reply = providePreview(folder.write("Notes.markdown", "---\ntags: [a]\n---\n# Hello\n\n<script>x()</script>\n"));
    EXPECT_EQ(reply.title, "Notes.markdown");
    EXPECT_EQ(reply.width, 860);
    EXPECT_EQ(reply.height, 1100);
    EXPECT_NE(reply.page.find("<title>Notes.markdown</title>"), std::string::npos);
    EXPECT_NE(reply.page.find("<h1 data-line=\"3\" id=\"hello\">Hello</h1>"), std::string::npos);
    EXPECT_NE(reply.page.find("<table class=\"front-matter\">"), std::string::npos);
    EXPECT_EQ(reply.page.find("<script>"), std::string::npos);

    auto empty = providePreview(folder.write("empty.md", ""));
    // An empty file still gives a complete page, with nothing inside the main element.
    EXPECT_TRUE(empty.page.ends_with("<main class=\"reading-column\"></main>\n</body>\n</html>"));

    auto entries = log.entries();
    // One entry for each of the two previews so far; entries[1] belongs to the empty file, hence
    // its 0 bytes.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, LogLevel::info);
    EXPECT_EQ(entries[0].category, LogCategory::quicklook);
    EXPECT_TRUE(entries[1].message.starts_with("Preview of 0 bytes rendered to " + std::to_string(empty.page.size())
        + " bytes in ")) << entries[1].message;

    // A file that cannot be read logs nothing.
    EXPECT_THROW(providePreview(folder / "gone.md"), FileError);
    EXPECT_EQ(log.entries().size(), 2u);

    // A name that is not UTF-8 titles the page and the window as text.
    auto odd = providePreview(folder.write("caf\xE9.md", "# Caf\xC3\xA9\n"));
    // The lone byte E9 is not valid UTF-8 and turns into one replacement character, while the rest
    // of the name stays.
    EXPECT_EQ(odd.title, "caf\uFFFD.md");
    EXPECT_NE(odd.page.find("<title>caf\uFFFD.md</title>"), std::string::npos);
}

TEST(PreviewCommand, WritesThePage)
{
    TemporaryFolder folder;
    auto file = folder.write("doc.md", "# Title\n");
    auto toStandardOutput = runPreview({ file.string() });
    EXPECT_EQ(toStandardOutput.status, 0) << toStandardOutput.err;
    EXPECT_TRUE(toStandardOutput.out.starts_with("<!DOCTYPE html>"));

    auto output = folder / "out.html";
    auto toFile = runPreview({ "-o", output.string(), file.string() });
    EXPECT_EQ(toFile.status, 0) << toFile.err;
    // With -o the page goes to the file alone.
    EXPECT_TRUE(toFile.out.empty());
    EXPECT_TRUE(std::filesystem::file_size(output) > 100);
}

TEST(PreviewCommand, FailsAtOnceOnAFifo)
{
    TemporaryFolder folder;
    auto fifo = folder / "pipe.md";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto start = std::chrono::steady_clock::now();
    auto run = runPreview({ fifo.string() });
    EXPECT_NE(run.status, 0);
    // The whole text is compared, so nothing else may be printed to standard error either.
    EXPECT_EQ(run.err, "ostrelmd-preview: \"pipe.md\" is not a regular file.\n");
    EXPECT_TRUE(run.out.empty());
    // Generous: the point is that it never waits for a writer.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

    auto missing = runPreview({ (folder / "none.md").string() });
    EXPECT_NE(missing.status, 0);
    EXPECT_EQ(missing.err, "ostrelmd-preview: The file \"none.md\" doesn't exist.\n");

    auto noArguments = runPreview({});
    // Without a FILE argument the command prints its usage and fails.
    EXPECT_NE(noArguments.status, 0);
}

// Compares the two entry points on the same file: the pieces joined in order must equal the page
// that providePreview returns, and the returned size must count the same bytes.
TEST(PreviewProvider, WrittenInPiecesIsTheReplyPage)
{
    TemporaryFolder folder;
    LogCapture log;
    // 30 bytes in UTF-8, 4 of them for the emoji; the log entry counts bytes and not characters.
    std::string text = "---\na: b\n---\n# One\n\ntext \xF0\x9F\x98\x80\n";
    auto file = folder.write("doc.md", text);
    std::string joined;
    size_t pieces = 0;
    size_t size = writePreview(file, [&](std::string_view piece) {
        joined.append(piece);
        ++pieces;
    });
    EXPECT_EQ(joined, providePreview(file).page);
    EXPECT_EQ(size, joined.size());
    // More than one piece shows that the page was not handed over whole.
    EXPECT_GT(pieces, 1u);
    auto entries = log.entries();
    // One entry from the direct call and one from providePreview, which goes through writePreview
    // itself.
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].message.starts_with("Preview of " + std::to_string(text.size()) + " bytes rendered to " + std::to_string(size) + " bytes in "))
        << entries[0].message;

    // The sink must stay untouched when the file cannot be read.
    bool written = false;
    EXPECT_THROW(writePreview(folder / "gone.md", [&](std::string_view) { written = true; }), FileError);
    EXPECT_FALSE(written);
}

TEST(PreviewOutput, CreatesTheFileWithTheFirstPiece)
{
    TemporaryFolder folder;
    auto file = folder / "page.html";
    {
        // Without a piece there is nothing to open, so finish succeeds and leaves no file.
        PreviewOutput nothing(file);
        EXPECT_EQ(nothing.finish(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(file));
    }
    // Longer than the new page, so any old bytes left behind would show up in the comparison
    // below.
    folder.write("page.html", "an older and much longer page");
    PreviewOutput output(file);
    output.write("<p>");
    // An empty piece is no error: zero bytes asked for and zero written.
    output.write("");
    output.write("x</p>");
    EXPECT_EQ(output.finish(), std::nullopt);
    EXPECT_EQ(contentsOf(file), "<p>x</p>");

    // The parent folder does not exist, so opening fails at the first piece. The second piece is
    // dropped, and finish still reports the first error.
    auto unreachable = folder / "missing" / "page.html";
    PreviewOutput failing(unreachable);
    failing.write("<p>");
    failing.write("x</p>");
    EXPECT_EQ(failing.finish(), "could not write " + unreachable.string() + ": No such file or directory");
}

TEST(PreviewCommand, FailedRenderLeavesNoFile)
{
    TemporaryFolder folder;
    auto real = RenderResources::webRoot();
    // The copies below need the real resources; without them the test stops here.
    ASSERT_TRUE(real);
    auto web = folder / "resources" / "Web";
    std::filesystem::create_directories(web / "vendor");
    for (const char* name : { "vendor/markdown-it.min.js", "vendor/highlight.min.js" })
        std::filesystem::copy_file(*real / name, web / name);
    folder.write("resources/Web/ostrel-render.js", "var OstrelRender = { render: function () { throw new Error('no'); } };");

    auto output = folder / "out.html";
    auto run = runPreview({ "-o", output.string(), folder.write("doc.md", "# Title\n").string() },
        (folder / "resources").string());
    EXPECT_NE(run.status, 0);
    EXPECT_EQ(run.err, "ostrelmd-preview: ScriptRenderer: Error: no\n");
    // The output file is opened with the first piece, and a failed render delivers none.
    EXPECT_FALSE(std::filesystem::exists(output));
}
