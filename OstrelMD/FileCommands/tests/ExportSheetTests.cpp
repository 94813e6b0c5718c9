/*
 * Drives the export sheet from its start to the saved file with a scripted renderer, and checks
 * the helpers beneath it: file names, paper, picture sizes and the Word export. A test fills a
 * shared Script, the sheet's environment builds a FakeRendering on it, and the script afterwards
 * tells what was loaded, fetched and closed. Exports are asynchronous, so a test turns the main
 * loop until the phase has left exporting before it looks at the result. XDG_RUNTIME_DIR points
 * into a test folder, where forgotten export folders would show.
 */
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <FileCommands/ExportSheetModel.h>
#include <FileCommands/PictureSize.h>
#include <FileCommands/WordExport.h>
#include <ExportKit/DocxWriter.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKit/FileError.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace ostrel {
namespace {

using ostrel::testing::ScopedEnvironment;

namespace fs = std::filesystem;
using PhaseKind = ExportSheetModel::Phase::Kind;


// Scripted in place of the web view renderer; records what it was asked.
struct FakeRendering : ExportRendering {
    // Shared between test and renderer because the renderer is given away as a unique_ptr and may
    // be gone by the time the test reads the counts.
    struct Script {
        std::optional<ExportRendering::Failure> loadFailure;
        // Keeps load suspended, so a test can look at an export under way or cancel it.
        bool loadWaitsForever = false;
        std::map<std::string, AssetData> images;
        // An empty entry stands for a diagram that was not drawn.
        std::vector<std::optional<ExportImage>> diagrams;
        std::vector<std::string> fetched;
        // Counts over all renderers made on this script, as does loads.
        int closed = 0;
        int loads = 0;
        std::optional<PaperSize> paper;
        bool remoteImagesAllowed = false;
        // Told, in this order, while loading.
        std::vector<ExportProgress> progress;
    };
    explicit FakeRendering(std::shared_ptr<Script> script)
        : script(std::move(script))
    {
    }
    void setDocumentImageLoader(ImageLoader) override { }
    void setProgressHandler(ProgressHandler handler) override { progress = std::move(handler); }
    // Nothing suspends between the count and the progress reports, and both come before a failure
    // or a wait. Once a test sees loads at 1, the reports have been delivered too.
    Task<> load(ReaderDocument, Duration) override
    {
        ++script->loads;
        for (auto now : script->progress)
            if (progress)
                progress(now);
        if (script->loadFailure)
            throw *script->loadFailure;
        // An hour is far beyond the length of a test, so in practice this wait ends by
        // cancellation.
        if (script->loadWaitsForever)
            co_await sleepFor(Clock::system(), std::chrono::hours(1));
        co_return;
    }
    Task<std::vector<std::optional<ExportImage>>> diagramImages() override { co_return script->diagrams; }
    Task<std::optional<AssetData>> imageData(std::string source) override
    {
        // Noted before the lookup, so a source without a picture is listed as well, and a source
        // asked for twice would appear twice.
        script->fetched.push_back(source);
        auto found = script->images.find(source);
        if (found == script->images.end())
            co_return std::nullopt;
        co_return found->second;
    }
    Task<std::string> html(std::string title) override { co_return "<html>" + title + "</html>"; }
    Task<std::string> pdf(PaperSize paper, std::string) override
    {
        script->paper = paper;
        co_return "%PDF-1.4 fake";
    }
    void close() override { ++script->closed; }

    std::shared_ptr<Script> script;
    ProgressHandler progress;
};

// Builds just the start of a PNG: the 8-byte signature, the IHDR length and name, both sizes as
// four bytes with the highest first, five more header bytes and a checksum left at zero. A width
// of 640 is written as 00 00 02 80. There is no pixel data, so this serves code that reads the
// header and does not check the sum.
std::string pngOfSize(std::uint32_t width, std::uint32_t height)
{
    std::string png("\x89PNG\r\n\x1a\n", 8);
    // The length is given because the literal begins with a zero byte and would otherwise make an
    // empty string.
    png += std::string("\0\0\0\x0d", 4) + "IHDR";
    for (std::uint32_t value : { width, height })
        for (int shift = 24; shift >= 0; shift -= 8)
            png += static_cast<char>((value >> shift) & 0xff);
    png += std::string("\x08\x02\0\0\0", 5) + std::string(4, '\0');
    return png;
}

// Builds a JPEG up to its frame header: 20 bytes of start marker and JFIF segment, then the frame
// with height before width, high byte first. A picture of 64 by 48 is written as 00 30 00 40. The
// ten filler bytes bring the segment to its stated length of 17: 2 for the length, 1 for the
// precision, 4 for the sizes and 10 more.
std::string jpegOfSize(std::uint16_t width, std::uint16_t height)
{
    std::string jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jpeg += std::string("\xFF\xC0\x00\x11\x08", 5);
    jpeg += static_cast<char>(height >> 8);
    jpeg += static_cast<char>(height & 0xff);
    jpeg += static_cast<char>(width >> 8);
    jpeg += static_cast<char>(width & 0xff);
    jpeg += std::string(10, '\x01');
    return jpeg;
}

TEST(ExportFormat, FileNamesAndTexts)
{
    struct Case {
        const char* displayName;
        ExportFormat format;
        const char* file;
    };
    // The last extension alone is replaced, so a.b.md gives a.b.docx, and a name without one gains
    // the new extension. Markdown leaves the name as it is, which is why README stays README.
    const Case cases[] = {
        { "notes.md", ExportFormat::markdown, "notes.md" },
        { "notes.md", ExportFormat::html, "notes.html" },
        { "notes.md", ExportFormat::pdf, "notes.pdf" },
        { "notes.md", ExportFormat::word, "notes.docx" },
        { "README", ExportFormat::html, "README.html" },
        { "README", ExportFormat::markdown, "README" },
        { "a.b.md", ExportFormat::word, "a.b.docx" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(exportFileName(c.format, c.displayName), c.file);
    }
    for (ExportFormat format : ExportFormatInfo::allCases)
        EXPECT_EQ(exportFormatFromRawValue(rawValue(format)), format);
    // This is the extension of a Word file, not the raw value of the format.
    EXPECT_FALSE(exportFormatFromRawValue("docx"));
    // The row names the paper the PDF is printed on, in every region.
    for (std::optional<std::string> region : { std::optional<std::string>("US"), std::optional<std::string>("CA"),
             std::optional<std::string>("MX"), std::optional<std::string>("PH"), std::optional<std::string>("GB"),
             std::optional<std::string>() }) {
        SCOPED_TRACE(region.value_or("none"));
        EXPECT_EQ(exportPaperName(region), PaperSize::forRegion(region).name);
    }
    // The loop above compares two functions with each other and would pass if both were wrong in
    // the same way, so two names are pinned here.
    EXPECT_EQ(exportPaperName("MX"), "Letter");
    EXPECT_EQ(exportPaperName("GB"), "A4");
    // LC_ALL outranks the other locale variables, so the region is Mexico whatever the machine is
    // set to, and Mexico prints on Letter.
    ScopedEnvironment all("LC_ALL", "es_MX.UTF-8");
    EXPECT_EQ(summary(ExportFormat::pdf), "Pages on Letter paper, with links.");
    EXPECT_EQ(PaperSize::current(), PaperSize::letter);
}

class ExportSheet : public ::testing::Test {
protected:
    ExportSheet()
    {
        // Differs from the text makeSheet puts in the request, so the result of a Markdown export
        // tells whether it came from the disk or from the shown document.
        testing::writeText(docs / "notes.md", "# On disk\n");
    }

    // Fills in a local notes.md unless the caller has set a display name; the format argument
    // replaces the one in the request either way. The closures hold the fixture's this pointer, so
    // the sheet must not outlive the fixture.
    std::unique_ptr<ExportSheetModel> makeSheet(ExportFormat format, ExportRequest request = {})
    {
        if (request.location.displayName.empty()) {
            request.location.displayName = "notes.md";
            request.location.url = docs / "notes.md";
            request.location.scopeURL = docs.path();
            // The title "notes" is what the fake renderer's HTML wraps, hence <html>notes</html>
            // in the saved file.
            request.document = { "# Shown, not saved\n", "notes", docs / "notes.md" };
        }
        request.format = format;
        ExportSheetModel::Environment environment;
        environment.makeRenderer = [this](auto, bool remote) {
            script->remoteImagesAllowed = remote;
            return std::make_unique<FakeRendering>(script);
        };
        environment.grantURL = [this](const fs::path&) { return std::optional(docs.path()); };
        auto sheet = std::make_unique<ExportSheetModel>(std::move(request), std::move(environment));
        sheet->onDismiss = [this] { ++dismissed; };
        sheet->appear();
        return sheet;
    }

    // The phase may have become ready or failed, so callers check the kind afterwards. If the wait
    // gives up, that is recorded as a failure but the test goes on.
    void waitWhileExporting(ExportSheetModel& sheet)
    {
        EXPECT_TRUE(MainLoop::runUntil([&] { return sheet.phase.get().kind != PhaseKind::exporting; }));
    }

    // Export folders are made directly in the runtime folder, so an entry found here belongs to an
    // export that has not been cleaned up.
    std::vector<fs::path> leftFolders() const
    {
        std::vector<fs::path> found;
        for (auto& entry : fs::directory_iterator(runtime.path()))
            found.push_back(entry.path());
        return found;
    }

    testing::TemporaryFolder docs;
    testing::TemporaryFolder runtime;
    testing::TemporaryFolder saved;
    // Declared after runtime because members are initialized in order and the path must exist
    // first. Destruction runs backwards, so the folder outlives this setting.
    ScopedEnvironment xdg { "XDG_RUNTIME_DIR", runtime.path().c_str() };
    std::shared_ptr<FakeRendering::Script> script = std::make_shared<FakeRendering::Script>();
    // Adds up over the sheets of one test, which is why the loop over formats compares with the
    // count before.
    int dismissed = 0;
};

TEST_F(ExportSheet, ExportsIntoAPrivateFolderAndRemovesItOnceSaved)
{
    struct Case {
        ExportFormat format;
        const char* file;
        const char* content;
    };
    const Case cases[] = {
        { ExportFormat::html, "notes.html", "<html>notes</html>" },
        { ExportFormat::pdf, "notes.pdf", "%PDF-1.4 fake" },
        { ExportFormat::markdown, "notes.md", "# On disk\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto sheet = makeSheet(c.format);
        EXPECT_EQ(sheet->sheetTitle(), "Export \u201Cnotes.md\u201D");
        sheet->startExport();
        waitWhileExporting(*sheet);
        ASSERT_EQ(sheet->phase.get().kind, PhaseKind::ready) << sheet->statusText();
        fs::path file = sheet->phase.get().file;
        EXPECT_EQ(file.filename(), c.file);
        // Two levels up from the file is the runtime folder, so the export has a folder of its own
        // there.
        EXPECT_EQ(file.parent_path().parent_path(), runtime.path());
        struct stat info {};
        ASSERT_EQ(stat(file.parent_path().c_str(), &info), 0);
        // The mask drops the file type bits of st_mode; 0700 leaves the folder to its owner alone.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_TRUE(sheet->saving.get());
        // Nothing is exported until the save panel is answered.
        EXPECT_EQ(sheet->statusText(), "Choose where to save " + std::string(c.file) + ".");
        EXPECT_EQ(sheet->proposedFileName(), c.file);

        int before = dismissed;
        const std::string chosen = std::string("chosen-") + c.file;
        // An empty result means saved; otherwise saveTo returns the message to show.
        EXPECT_EQ(sheet->saveTo(saved / chosen), std::nullopt);
        EXPECT_EQ(testing::readText(saved / chosen), c.content);
        EXPECT_EQ(sheet->phase.get(), ExportSheetModel::Phase::saved(saved / chosen));
        EXPECT_EQ(sheet->statusText(), "Exported " + chosen + ".");
        EXPECT_EQ(dismissed, before + 1);
        EXPECT_FALSE(fs::exists(file.parent_path()));
    }
    // Three exports but two closes: the Markdown one takes the bytes of the source file and closes
    // no renderer.
    EXPECT_EQ(script->closed, 2);
    EXPECT_TRUE(leftFolders().empty());
}

TEST_F(ExportSheet, ATimeOutFailsWithItsMessageAndLeavesNothing)
{
    script->loadFailure = ExportRendering::Failure(ExportRendering::Failure::Code::timedOut);
    auto sheet = makeSheet(ExportFormat::pdf);
    sheet->startExport();
    waitWhileExporting(*sheet);
    // The phase holds the bare reason, and statusText puts the format in front of it.
    EXPECT_EQ(sheet->phase.get(), ExportSheetModel::Phase::failed("The document took too long to render."));
    EXPECT_EQ(sheet->statusText(), "Could not export PDF. The document took too long to render.");
    EXPECT_TRUE(sheet->exportEnabled());
    // The renderer has to be closed after a failed load too, not just after a finished export.
    EXPECT_EQ(script->closed, 1);
    EXPECT_TRUE(leftFolders().empty());

    // Choosing another format drops the failure and its text, and the sheet is back at the start.
    sheet->selectFormat(ExportFormat::html);
    EXPECT_EQ(sheet->phase.get().kind, PhaseKind::choosing);
    EXPECT_EQ(sheet->statusText(), "");
}

TEST_F(ExportSheet, CancelDuringAnExportClosesAndOffersNothing)
{
    script->loadWaitsForever = true;
    auto sheet = makeSheet(ExportFormat::html);
    sheet->startExport();
    // Waits until load has been entered, so the cancel meets an export under way and not one that
    // has yet to begin.
    EXPECT_TRUE(MainLoop::runUntil([&] { return script->loads == 1; }));
    EXPECT_FALSE(sheet->exportEnabled());
    EXPECT_EQ(sheet->statusText(), "Exporting HTML\u2026");
    sheet->cancel();
    EXPECT_EQ(dismissed, 1);
    MainLoop::runUntil([&] { return script->closed == 1; }, 50);
    EXPECT_FALSE(sheet->saving.get());
    EXPECT_TRUE(leftFolders().empty());
}

TEST_F(ExportSheet, DiagramsDrawnAreShownWhileExportingAndClearedAfter)
{
    // The later report replaces the earlier one: after 0 of 3 and 2 of 3 the text names 2 and the
    // fraction is 2/3.
    script->progress = { { 0, 3 }, { 2, 3 } };
    script->loadWaitsForever = true;
    auto sheet = makeSheet(ExportFormat::html);
    EXPECT_EQ(sheet->progressText(), "");
    sheet->startExport();
    EXPECT_TRUE(MainLoop::runUntil([&] { return script->loads == 1; }));
    EXPECT_EQ(sheet->statusText(), "Exporting HTML\u2026");
    EXPECT_EQ(sheet->progressText(), "2 of 3 diagrams drawn");
    // A missing fraction becomes -1 and fails the comparison instead of throwing.
    EXPECT_DOUBLE_EQ(sheet->progressFraction().value_or(-1), 2.0 / 3.0);
    sheet->cancel();
    EXPECT_TRUE(MainLoop::runUntil([&] { return script->closed == 1; }));
    // The script still holds its reports, so the empty text shows that the sheet itself cleared
    // the count.
    EXPECT_EQ(sheet->progressText(), "");
    EXPECT_FALSE(sheet->progressFraction());
    EXPECT_TRUE(leftFolders().empty());

    // A document without diagrams tells no count.
    script->progress.clear();
    script->loadWaitsForever = false;
    auto plain = makeSheet(ExportFormat::html);
    plain->startExport();
    waitWhileExporting(*plain);
    EXPECT_EQ(plain->phase.get().kind, PhaseKind::ready);
    EXPECT_EQ(plain->progressText(), "");
}

TEST_F(ExportSheet, SavingCancelledExportsNothingAndExportingAgainOffersANewFile)
{
    auto sheet = makeSheet(ExportFormat::html);
    sheet->startExport();
    waitWhileExporting(*sheet);
    // Copied now, because the phase no longer offers this file once saving is cancelled.
    fs::path first = sheet->phase.get().file;
    ASSERT_TRUE(fs::exists(first));
    sheet->saveCancelled();
    EXPECT_EQ(sheet->phase.get().kind, PhaseKind::unsaved);
    EXPECT_EQ(sheet->statusText(), "Nothing was exported: saving was cancelled.");
    EXPECT_FALSE(sheet->saving.get());
    EXPECT_TRUE(sheet->exportEnabled());
    EXPECT_EQ(sheet->proposedFileName(), std::nullopt);
    EXPECT_TRUE(leftFolders().empty());
    EXPECT_TRUE(fs::is_empty(saved.path()));

    // Export again: a new folder, offered for saving.
    sheet->startExport();
    waitWhileExporting(*sheet);
    ASSERT_EQ(sheet->phase.get().kind, PhaseKind::ready);
    fs::path second = sheet->phase.get().file;
    // The folders are compared because both files carry the same name, notes.html.
    EXPECT_NE(second.parent_path(), first.parent_path());
    EXPECT_TRUE(sheet->saving.get());
    // Closing removes the file on offer but does not call onDismiss, so dismissed stays at 0.
    sheet->close();
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(dismissed, 0);
    EXPECT_TRUE(leftFolders().empty());
}

TEST_F(ExportSheet, AFailedSaveSaysWhyAndLeavesTheSheetOpen)
{
    // A folder under the very name the export is to be saved as.
    fs::create_directories(saved / "taken.html");
    struct Case {
        const char* name;
        fs::path destination;
        std::string message;
    };
    const Case cases[] = {
        { "a folder in the way", saved / "taken.html", "\"taken.html\" is a folder, not a file." },
        { "a folder that is gone", saved / "gone" / "notes.html", "The file \"notes.html\" doesn't exist." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = makeSheet(ExportFormat::html);
        sheet->startExport();
        waitWhileExporting(*sheet);
        ASSERT_EQ(sheet->phase.get().kind, PhaseKind::ready);
        // The returned message and the one kept in the phase must be the same text.
        EXPECT_EQ(sheet->saveTo(c.destination), c.message);
        EXPECT_EQ(sheet->phase.get(), ExportSheetModel::Phase::failed(c.message));
        EXPECT_EQ(sheet->statusText(), "Could not export HTML. " + c.message);
        EXPECT_TRUE(sheet->exportEnabled());
        EXPECT_FALSE(sheet->saving.get());
        EXPECT_EQ(dismissed, 0);
        // The exported file is dropped even though the sheet stays open, so another try has to
        // export again.
        EXPECT_TRUE(leftFolders().empty());
    }
    // The folder in the way was neither replaced nor given a file.
    EXPECT_TRUE(fs::is_directory(saved / "taken.html"));
    EXPECT_TRUE(fs::is_empty(saved / "taken.html"));
}

TEST_F(ExportSheet, MarkdownOfAGitHubDocumentIsTheGivenBytes)
{
    ExportRequest request;
    request.location.displayName = "README.md";
    request.location.url = "https://github.com/o/r/blob/main/README.md";
    request.location.remote = RepoFile { "o", "r", "main", "README.md" };
    // The length of 14 keeps the zero byte and what follows it; without it the text would end
    // after "remote ".
    request.bytes = std::string("remote \0 bytes", 14);
    EXPECT_EQ(ExportSheetModel::sourceBytes(request.location, request.bytes), *request.bytes);

    // A remote location has no file on disk to read instead, so without the bytes the export must
    // fail rather than write an empty file.
    request.bytes.reset();
    auto sheet = makeSheet(ExportFormat::markdown, request);
    sheet->startExport();
    waitWhileExporting(*sheet);
    EXPECT_EQ(sheet->phase.get().kind, PhaseKind::failed);
    EXPECT_TRUE(sheet->statusText().starts_with("Could not export Markdown Source. "));
    EXPECT_TRUE(leftFolders().empty());
}

TEST_F(ExportSheet, TheRequestFormatIsSelectedAndAFileWithoutPathCannotBeWritten)
{
    auto sheet = makeSheet(ExportFormat::word);
    EXPECT_EQ(sheet->format.get(), ExportFormat::word);
    EXPECT_EQ(ExportCommand {}.format, std::nullopt);
    EXPECT_EQ(ExportRequest {}.format, ExportFormat::pdf);
    EXPECT_THROW(ExportedFile {}.write(saved / "x"), FileError);
    // EXPECT_THROW checks the type alone, so a second call looks at the code. If that call did not
    // throw, this block would pass unnoticed, so the check above is needed as well.
    try {
        ExportedFile {}.write(saved / "x");
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::noSuchFile);
    }
}

TEST(PictureSize, ReadsTheSizeFromTheHeader)
{
    // GIF stores its sizes low byte first, so 40 00 and 30 00 are 64 and 48.
    std::string gif = std::string("GIF89a") + std::string("\x40\x00\x30\x00", 4) + std::string(6, '\0');
    std::string png = pngOfSize(640, 480);
    struct Case {
        const char* name;
        std::string bytes;
        std::string type;
        std::optional<PictureSize> size;
    };
    // The type picks the reader, without regard to capitals, so PNG bytes called image/jpeg give
    // no size. The cuts fall inside the sizes: 20 bytes of the PNG end after the width (8 + 8 +
    // 4), and 26 bytes of the JPEG end after the first byte of the height (20 + 5 + 1).
    const Case cases[] = {
        { "png", png, "image/png", PictureSize { 640, 480 } },
        { "png in capitals", png, "IMAGE/PNG", PictureSize { 640, 480 } },
        { "jpeg", jpegOfSize(64, 48), "image/jpeg", PictureSize { 64, 48 } },
        { "gif", gif, "image/gif", PictureSize { 64, 48 } },
        { "damaged png", png.substr(0, 20), "image/png", std::nullopt },
        { "png named jpeg", png, "image/jpeg", std::nullopt },
        { "svg", "<svg/>", "image/svg+xml", std::nullopt },
        { "webp", "RIFF....WEBPVP8 ", "image/webp", std::nullopt },
        { "zero width", pngOfSize(0, 5), "image/png", std::nullopt },
        { "jpeg without frame", std::string("\xFF\xD8\xFF\xD9", 4), "image/jpeg", std::nullopt },
        { "jpeg cut short", jpegOfSize(64, 48).substr(0, 26), "image/jpeg", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureSize::of(c.bytes, c.type), c.size);
    }
    auto image = Exporter::docxImage(png, "IMAGE/PNG");
    ASSERT_TRUE(image.has_value());
    // The type is passed on as given, not turned into small letters.
    EXPECT_EQ(image->contentType, "IMAGE/PNG");
    EXPECT_EQ(image->pixelWidth, 640);
    // The size comes from the last two numbers, not from 900 and 600: 300.5 rounds up to 301 and
    // 200.4 down to 200.
    EXPECT_EQ(Exporter::diagramImage({ "png", 900, 600, 300.5, 200.4 }),
        (DocxImage { Bytes { 'p', 'n', 'g' }, 301, 200, "image/png" }));
}

// Needs the unzip program on the machine; -p writes the entry's contents to the output.
std::string documentXML(const fs::path& docx)
{
    return testing::runProgram(docx.parent_path(), { "unzip", "-p", docx.string(), "word/document.xml" }).output;
}

std::vector<std::string> mediaOf(const fs::path& docx)
{
    // With -Z1 the listing is bare entry names, one to a line, so a prefix test is enough to find
    // the pictures.
    auto listing = testing::runProgram(docx.parent_path(), { "unzip", "-Z1", docx.string() }).output;
    std::vector<std::string> media;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("word/media/"))
            media.push_back(line);
    return media;
}

TEST(WordExport, PicturesOnceEachDiagramsInOrderAndNoFrontMatter)
{
    auto script = std::make_shared<FakeRendering::Script>();
    script->images["pic.png"] = { pngOfSize(2, 2), "image/png" };
    // Can be fetched but has no readable size, so it is asked for and then left out of the file.
    script->images["pic.svg"] = { "<svg/>", "image/svg+xml" };
    // The gap in the middle checks that an undrawn diagram does not stop the export and adds no
    // picture file.
    script->diagrams = { ExportImage { pngOfSize(4, 4), 4, 4, 300.5, 200.4 }, std::nullopt,
        ExportImage { pngOfSize(8, 8), 8, 8, 10, 10 } };
    // The export keeps a reference to this renderer, so it has to live until the outcome has
    // arrived.
    FakeRendering renderer(script);
    std::string markdown = "---\nsecret: front\n---\n# Heading\n\n![a](pic.png) ![b](pic.png) ![c](pic.png) ![d](pic.svg)\n\n"
                           "```mermaid\ngraph TD; A-->B;\n```\n\n```mermaid\ngraph TD; C-->D;\n```\n\n```mermaid\ngraph TD; E-->F;\n```\n";
    std::optional<Outcome<Bytes>> outcome;
    startDetached(Exporter::wordDocument({ markdown, "doc", std::nullopt }, "Title", renderer),
        [&](Outcome<Bytes> result) { outcome.emplace(std::move(result)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
    Bytes docx = std::move(*outcome).value();
    // The picture used three times is fetched once, and the sources come in document order.
    EXPECT_EQ(script->fetched, (std::vector<std::string> { "pic.png", "pic.svg" }));

    testing::TemporaryFolder folder;
    testing::writeText(folder / "out.docx", std::string(docx.begin(), docx.end()));
    std::string xml = documentXML(folder / "out.docx");
    EXPECT_NE(xml.find("Heading"), std::string::npos);
    EXPECT_EQ(xml.find("secret"), std::string::npos);
    // One picture file for the image and one for each captured diagram.
    EXPECT_EQ(mediaOf(folder / "out.docx").size(), 3u);
}

}
}

namespace ostrel {
namespace {

// Read a run of tokens at a time, a text gives the model of its whole token list: across runs,
// with a reference defined after its use, and with no tokens at all.
TEST(WordExport, DocumentModelIsTheModelOfTheWholeTokenList)
{
    // Grown to at least twice the piece length so that its tokens are read in more than one run.
    // The links go round the labels n0 to n19, which are defined at the very end, far from where
    // they are used.
    std::string large;
    for (int section = 0; large.size() < 2 * ScriptRenderer::tokenPieceLength; ++section)
        large += "# Part\n\nSee [the notes][n" + std::to_string(section % 20) + "], *this* and ![p](p" + std::to_string(section % 3)
            + ".png).\n\n- item\n  - nested\n\n| a | b |\n|:--|--:|\n| 1 | 2 |\n\n```mermaid\ngraph TD; A-->B;\n```\n\n> quoted\n\n";
    for (int label = 0; label < 20; ++label)
        large += "[n" + std::to_string(label) + "]: /notes/" + std::to_string(label) + ".md\n";
    ScriptRenderer renderer;
    // A fixed time, so that the two files compared below can't differ by the moment they were
    // written.
    const auto date = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    for (const std::string& markdown : { large, std::string("[x]\n\n[x]: /u\n"), std::string() }) {
        const std::string tokens = renderer.tokens(markdown, std::size_t(1) << 60);
        const MarkdownDocument model = Exporter::documentModel(markdown);
        EXPECT_EQ(model, MarkdownDocument::fromTokenJSON(std::string_view(tokens)));
        // A view into tokens, which therefore has to stay alive and unchanged through the write.
        const auto json = std::span(reinterpret_cast<const std::uint8_t*>(tokens.data()), tokens.size());
        // Equal models could still be written differently, so the file made from the model is also
        // compared with the one made straight from the tokens. The model is copied because the
        // writer takes it over.
        EXPECT_EQ(DocxWriter::write(MarkdownDocument(model), "T", {}, {}, PageSize::a4(), date),
            DocxWriter::write(json, "T", {}, {}, PageSize::a4(), date));
    }
}

}
}
