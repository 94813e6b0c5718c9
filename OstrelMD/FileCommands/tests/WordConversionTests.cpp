/*
 * Converts fixture Word documents and packages built here, then checks the files on disk, the
 * returned outcome and the failures thrown. The helpers at the top turn an expected exception into
 * a value, count what a folder holds, and build or damage a .docx in memory. Tests that convert or
 * write do so in temporary folders, so counting a folder's entries afterwards shows whether a
 * refused, failed or cancelled conversion left anything behind. Several tests run one body over a
 * table of cases, with the case named in the trace.
 */
#include <FileCommands/WordConversion.h>

#include "FileCommandsTestSupport.h"

#include <DocumentKit/ZipReader.h>
#include <DocumentKit/ZipWriter.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <ImportKit/MarkdownWriter.h>
#include <PlatformKit/FileDescriptor.h>

#include <fcntl.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <set>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;
using Code = WordConversion::Failure::Code;

namespace {

// Runs the body and hands back the failure it throws, so a test can compare code, detail and
// message. If nothing is thrown, the test is marked failed but goes on, with a cancelled failure
// as the result; even a test that expects cancelled therefore cannot pass by accident. An
// exception of another type is not caught here.
WordConversion::Failure conversionFailure(const std::function<void()>& body)
{
    try {
        body();
    } catch (const WordConversion::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "no failure";
    return WordConversion::Failure(Code::cancelled);
}

// Counts direct children only, files and folders alike, so an assets folder with two pictures in
// it counts as one entry of its parent. A folder that does not exist makes the iterator throw.
std::size_t entries(const fs::path& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A picture of `size` bytes after a PNG signature: noise, or text that deflates well.
Bytes pictureBytes(std::size_t size, bool compressible)
{
    Bytes bytes = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // Seeded with the size, so the same size gives the same bytes on every run and a failure can
    // be repeated.
    std::mt19937 random(static_cast<unsigned>(size));
    while (bytes.size() < size) {
        if (!compressible) {
            bytes.push_back(static_cast<std::uint8_t>(random()));
            continue;
        }
        // The fixed "row " and line break repeat in every row, which is what deflate shortens;
        // only the digits vary.
        for (char c : "row " + std::to_string(random() % 1000) + "\n")
            bytes.push_back(static_cast<std::uint8_t>(c));
    }
    // A row is appended whole and can overshoot, so the end is cut to give exactly `size` bytes. A
    // size below eight would cut into the signature too.
    bytes.resize(size);
    return bytes;
}

// Report.docx with its two pictures made larger than the reader's pieces: one stored, one
// deflated.
Bytes largePicturesReport()
{
    const std::string original = readText(fixture("Report.docx"));
    const ZipReader package(Bytes(original.begin(), original.end()));
    ZipWriter repacked(std::chrono::system_clock::now());
    bool first = true;
    for (const auto& entry : package.entries()) {
        if (!entry.name.starts_with("word/media/")) {
            repacked.add(entry.name, package.data(entry), ZipWriter::Compress::yes);
            continue;
        }
        // Two full pieces and 777 bytes more, so copying needs at least three reads and the last
        // one is partial.
        const std::size_t size = ZipReader::pieceSize * 2 + 777;
        // The first picture is noise and stored, the second is text and deflated. Later tests tell
        // them apart by their zip method, so one of each must be present.
        repacked.add(entry.name, pictureBytes(size, /*compressible=*/!first), first ? ZipWriter::Compress::no : ZipWriter::Compress::yes);
        first = false;
    }
    return repacked.finish();
}

void writeBytes(const fs::path& path, const Bytes& bytes)
{
    writeText(path, std::string(bytes.begin(), bytes.end()));
}

// Flips a byte in the middle of a picture's stored data.
void damagePicture(Bytes& docx, int method)
{
    const ZipReader package(docx);
    for (const auto& entry : package.entries()) {
        // Zip method 0 is stored and 8 is deflated; the first picture packed that way is the one
        // damaged.
        if (entry.name.starts_with("word/media/") && entry.method == method) {
            // The offset counts from the start of the archive, and half the compressed size lands
            // well inside the data, clear of the headers. XOR with a nonzero value is sure to
            // change the byte while the length stays the same, so the archive still lists its
            // entries but the picture no longer matches its recorded checksum.
            docx[static_cast<std::size_t>(entry.dataOffset + entry.compressedSize / 2)] ^= 0x55;
            return;
        }
    }
    ADD_FAILURE() << "no picture with method " << method;
}

}

TEST(WordConversion, ConvertsPicturesBesideTheMarkdown)
{
    TemporaryFolder folder;
    fs::copy_file(fixture("Report.docx"), folder / "Report.docx");
    // Output goes to a folder of its own, apart from the copied source.
    fs::create_directories(folder / "out");
    auto outcome = WordConversion::convert(folder / "Report.docx", folder / "out");
    EXPECT_EQ(outcome.sourceName, "Report.docx");
    EXPECT_EQ(outcome.markdown, folder / "out" / "Report.md");
    ASSERT_TRUE(outcome.assets);
    EXPECT_EQ(*outcome.assets, folder / "out" / "Report assets");
    EXPECT_EQ(outcome.pictures, 2);
    EXPECT_EQ(entries(*outcome.assets), 2u);
    EXPECT_EQ(readText(outcome.markdown), outcome.text);
    // The link is percent-encoded, while the folder on disk has a plain space in its name.
    EXPECT_NE(outcome.text.find("](Report%20assets/image1.png)"), std::string::npos) << outcome.text;
    EXPECT_EQ(outcome.report.comments, 1);
    EXPECT_EQ(outcome.summary(), "Converted from \u201CReport.docx\u201D. Not included: 1 comment.");

    // Again: the next free name, and nothing replaced.
    auto again = WordConversion::convert(folder / "Report.docx", folder / "out");
    // The number goes to the markdown and the assets folder together, so the pair stays
    // recognisable: Report.md is taken, so both become "Report 2".
    EXPECT_EQ(again.markdown, folder / "out" / "Report 2.md");
    EXPECT_EQ(*again.assets, folder / "out" / "Report 2 assets");
}

// Pictures are written from where the package holds them: stored ones straight from the file
// read, deflated ones inflated. Either way the same markdown and the same picture bytes.
TEST(WordConversion, StoredAndDeflatedPicturesConvertAlike)
{
    TemporaryFolder folder;
    const std::string original = readText(fixture("Report.docx"));
    const ZipReader package(Bytes(original.begin(), original.end()));
    ZipWriter stored(std::chrono::system_clock::now());
    std::map<std::string, Bytes> pictures;
    for (const auto& entry : package.entries()) {
        const bool picture = entry.name.starts_with("word/media/");
        const Bytes data = package.data(entry);
        // Only the packing of the pictures differs from the fixture's content; names, order and
        // data of the entries are carried over.
        stored.add(entry.name, data, picture ? ZipWriter::Compress::no : ZipWriter::Compress::yes);
        if (picture)
            pictures[entry.name] = data;
    }
    // Without this, a fixture with no pictures would let the comparisons below pass on empty sets.
    ASSERT_EQ(pictures.size(), 2u);
    const Bytes repacked = stored.finish();
    fs::create_directories(folder / "stored");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the conversion opens the file.
    std::ofstream(folder / "stored" / "Report.docx", std::ios::binary)
        .write(reinterpret_cast<const char*>(repacked.data()), static_cast<std::streamsize>(repacked.size()));
    fs::copy_file(fixture("Report.docx"), folder / "Report.docx");

    auto deflated = WordConversion::convert(folder / "Report.docx", folder.path());
    // Both sources are called Report.docx and each is converted into a different folder. Neither
    // gets a number added to its name, so the picture links, and with them the whole text, can be
    // compared directly.
    auto lent = WordConversion::convert(folder / "stored" / "Report.docx", folder / "stored");
    EXPECT_EQ(lent.text, deflated.text);
    ASSERT_EQ(lent.pictures, 2);
    // Pictures get new names when written, so the contents are compared without names. A multiset
    // also keeps two identical pictures apart, where a set would merge them.
    std::multiset<std::string> expected;
    for (const auto& [name, data] : pictures)
        expected.emplace(data.begin(), data.end());
    for (const auto* outcome : { &deflated, &lent }) {
        std::multiset<std::string> written;
        for (const auto& item : fs::directory_iterator(*outcome->assets))
            written.insert(readText(item.path()));
        EXPECT_EQ(written, expected);
    }
    // The sets above ignore names; this checks that each number refers to the same picture in both
    // outputs.
    for (int number = 1; number <= 2; ++number) {
        auto name = "image" + std::to_string(number) + ".png";
        EXPECT_EQ(readText(*lent.assets / name), readText(*deflated.assets / name)) << name;
    }
}

// Read where it lies, the .docx converts exactly as it would from memory: the same markdown,
// report and picture bytes, a damaged picture left out and counted alike.
TEST(WordConversion, ConvertsFromTheFileAsFromMemory)
{
    struct Case {
        const char* label;
        std::function<void(Bytes&)> damage;
        // How many pictures are expected to survive: a damaged one is dropped, so two become one.
        std::int64_t pictures;
    };
    const Case cases[] = {
        { "large pictures, stored and deflated", [](Bytes&) { }, 2 },
        { "a stored picture altered", [](Bytes& docx) { damagePicture(docx, 0); }, 1 },
        { "a deflated picture altered", [](Bytes& docx) { damagePicture(docx, 8); }, 1 },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        TemporaryFolder folder;
        Bytes docx = largePicturesReport();
        test.damage(docx);
        writeBytes(folder / "Report.docx", docx);
        auto outcome = WordConversion::convert(folder / "Report.docx", folder.path());

        // The folder name passed here must be the one convert() derives from Report.docx, because
        // it becomes part of the picture links in the markdown compared below.
        const DocxImport memory = DocxReader::read(docx, "Report assets");
        EXPECT_EQ(outcome.pictures, test.pictures);
        EXPECT_EQ(outcome.text, MarkdownWriter::markdown(memory.document));
        EXPECT_EQ(outcome.report, memory.report);
        ASSERT_EQ(memory.images.size(), static_cast<std::size_t>(test.pictures));
        ASSERT_TRUE(outcome.assets);
        EXPECT_EQ(entries(*outcome.assets), memory.images.size());
        // An image's path is relative to the folder of the markdown and includes the assets
        // folder, so joining it to the output folder finds the written file.
        for (const auto& image : memory.images) {
            SCOPED_TRACE(image.path);
            const auto written = readText(folder / image.path);
            // Proves that the picture really spans more than one piece; a smaller one would not
            // exercise the copying in pieces.
            EXPECT_GT(written.size(), ZipReader::pieceSize);
            // Compared as a plain truth value, so a mismatch does not print both pictures byte by
            // byte.
            EXPECT_TRUE(Bytes(written.begin(), written.end()) == Bytes(image.data.begin(), image.data.end()));
        }
    }
}

// The pictures are copied out of the .docx only when written: a file cut short or changed in
// between fails the conversion, and nothing is left behind.
TEST(WordConversion, AFileChangedBeforeThePicturesAreWrittenIsUnreadable)
{
    const Bytes docx = largePicturesReport();
    const ZipReader package(docx);
    // Where the stored picture's data begins in the archive. The changes below are placed relative
    // to it, so that they hit picture data and not the document's text.
    std::int64_t stored = 0;
    for (const auto& entry : package.entries()) {
        if (entry.name.starts_with("word/media/") && entry.method == 0)
            stored = entry.dataOffset;
    }
    struct Case {
        const char* label;
        std::function<void(const fs::path&)> change;
    };
    const Case cases[] = {
        { "cut inside a picture", [&](const fs::path& path) { fs::resize_file(path, static_cast<std::uintmax_t>(stored + 1000)); } },
        { "emptied", [](const fs::path& path) { fs::resize_file(path, 0); } },
        { "a picture altered in place",
            [&](const fs::path& path) {
                // Opening for both reading and writing keeps the existing content; writing alone
                // would empty the file first.
                std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                file.seekp(stored + 300000);
                file.write("changed", 7);
            } },
    };
    // Each change is tried with both moments of checking a part, six runs in all, since the
    // outcome must not depend on when the checks are made.
    for (const auto check : { PartCheck::whenFound, PartCheck::whenRead }) {
        for (const auto& test : cases) {
            SCOPED_TRACE(test.label);
            TemporaryFolder folder;
            writeBytes(folder / "source" / "Report.docx", docx);
            const auto source = folder / "source" / "Report.docx";
            // The descriptor is opened before the change and refers to the same file, so cutting
            // or altering that file in place shows through it.
            DocxImport imported = DocxReader::read(FileDescriptor(::open(source.c_str(), O_RDONLY | O_CLOEXEC)),
                static_cast<std::int64_t>(docx.size()), "Report assets", check);
            // Reading must succeed with both pictures found; otherwise the failure below could
            // come from the import and not from the writing.
            ASSERT_EQ(imported.images.size(), 2u);
            test.change(source);
            auto failure = conversionFailure([&] {
                WordConversion::write(MarkdownWriter::markdown(imported.document), imported.images, folder / "Report.md",
                    folder / "Report assets");
            });
            EXPECT_EQ(failure, WordConversion::Failure(Code::unreadable));
            // Neither the markdown nor an assets folder, not even an empty one, may remain beside
            // it.
            EXPECT_EQ(entries(folder.path()), 1u) << "only the source folder";
        }
    }
}

TEST(WordConversion, ADocumentWithoutPicturesWritesOnlyTheMarkdown)
{
    TemporaryFolder folder;
    // Only the assets name is taken, there is no Plain.md. The pair still moves on to "Plain 2",
    // because a name is free only if both halves are, even for a document that turns out to have
    // no pictures.
    fs::create_directories(folder / "Plain assets");
    auto outcome = WordConversion::convert(fixture("Plain.docx"), folder.path());
    EXPECT_EQ(outcome.markdown, folder / "Plain 2.md");
    EXPECT_FALSE(outcome.assets);
    EXPECT_EQ(outcome.pictures, 0);
    EXPECT_FALSE(fs::exists(folder / "Plain 2 assets"));
    EXPECT_EQ(outcome.summary(), "Converted from \u201CPlain.docx\u201D.");
}

TEST(WordConversion, RefusalsWriteNothing)
{
    struct Case {
        const char* fixture;
        Code code;
        const char* message;
    } cases[] = {
        { "Legacy.doc", Code::legacyOrLocked,
            "This is an older Word document (.doc), or it has a password. Save it as a .docx without a password in "
            "Word, then convert it." },
        { "Macros.docx", Code::macros,
            "Documents with macros are not converted. Save a copy as a .docx in Word, then convert that." },
        { "NotWord.docx", Code::notWord, "This file is not a Word document Ostrel MD can read." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.fixture);
        TemporaryFolder folder;
        // The fixture is read from its own place, so the temporary folder could only gain what the
        // conversion writes.
        auto failure = conversionFailure([&] { WordConversion::convert(fixture(test.fixture), folder.path()); });
        EXPECT_EQ(failure.code(), test.code);
        EXPECT_EQ(failure.errorDescription(), test.message);
        EXPECT_EQ(entries(folder.path()), 0u);
    }
}

TEST(WordConversion, AFifoIsRefusedAtOnce)
{
    TemporaryFolder folder;
    auto fifo = folder / "Pipe.docx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nobody ever writes: a blocking open or an unbounded read would hang here.
    auto failure = conversionFailure([&] { WordConversion::convert(fifo, folder.path()); });
    EXPECT_EQ(failure, WordConversion::Failure(Code::unreadable));
    EXPECT_EQ(failure.errorDescription(), "Ostrel MD could not read this file.");
    // An endless device, a folder and a path that does not exist give the same code as the pipe.
    // Reading the device to its end would never finish.
    for (const fs::path& other : { fs::path("/dev/zero"), folder.path(), folder / "missing.docx" }) {
        SCOPED_TRACE(other.string());
        EXPECT_EQ(conversionFailure([&] { WordConversion::convert(other, folder.path()); }).code(), Code::unreadable);
    }
    // The one entry is the pipe itself.
    EXPECT_EQ(entries(folder.path()), 1u);
}

// Sparse files that take no space: one byte over the limit is refused for its size; at the limit
// the file is read and found not to be a Word document. A file whose size says nothing (as
// /proc's do) is read only as far as that size.
TEST(WordConversion, SizeLimitIsExact)
{
    // Output has a folder of its own, so the big file does not count as something the conversion
    // wrote.
    TemporaryFolder into;
    TemporaryFolder folder;
    auto path = folder / "big.docx";
    writeText(path, "x");
    // Growing the file leaves a hole that reads as zeros, so no data of that size is written to
    // disk.
    fs::resize_file(path, WordConversion::sizeLimit + 1);
    auto failure = conversionFailure([&] { WordConversion::convert(path, into.path()); });
    EXPECT_EQ(failure.code(), Code::tooLarge);
    EXPECT_EQ(failure.errorDescription(), "This file is too large to convert.");
    fs::resize_file(path, WordConversion::sizeLimit);
    // notWord instead of tooLarge shows that the limit itself is still allowed and the content was
    // looked at.
    EXPECT_EQ(conversionFailure([&] { WordConversion::convert(path, into.path()); }).code(), Code::notWord);
    // The maps file reports a size of 0 although reading it yields text, so nothing is read and
    // nothing can be recognised as a document.
    EXPECT_EQ(conversionFailure([&] { WordConversion::convert("/proc/self/maps", into.path()); }).code(), Code::notWord);
    EXPECT_EQ(entries(into.path()), 0u);
}

TEST(WordConversion, FreeNames)
{
    TemporaryFolder folder;
    // With an empty base name, "Converted" is used for both halves.
    auto [markdown, assets] = WordConversion::freeNames("", folder.path());
    EXPECT_EQ(markdown, folder / "Converted.md");
    EXPECT_EQ(assets, folder / "Converted assets");
    folder.write("Report.md", "");
    // Together with the plain Report.md this takes 999 names, the whole range tried: the first has
    // no number and the last is 999. The search then gives up with a failure instead of going on
    // to 1000.
    for (int number = 2; number <= 999; ++number)
        folder.write("Report " + std::to_string(number) + ".md", "");
    auto failure = conversionFailure([&] { WordConversion::freeNames("Report", folder.path()); });
    EXPECT_EQ(failure, WordConversion::Failure::couldNotWrite("Every name from Report to Report 999 is taken."));
    EXPECT_EQ(failure.errorDescription(),
        "Ostrel MD could not write the markdown. Every name from Report to Report 999 is taken.");
}

TEST(WordConversion, AFailedPictureRemovesThePicturesFolder)
{
    TemporaryFolder folder;
    // Both images claim the same path. The first is written and the second finds its name taken,
    // so the failure comes when the folder already holds a file that has to be removed.
    std::vector<ImportedImage> images { { "A assets/image1.png", Bytes { 1, 2, 3 } }, { "A assets/image1.png", Bytes { 4 } } };
    auto failure = conversionFailure(
        [&] { WordConversion::write("text\n", images, folder / "A.md", folder / "A assets"); });
    EXPECT_EQ(failure.code(), Code::couldNotWrite);
    EXPECT_NE(failure.detail().find("image1.png"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "A assets"));
    EXPECT_FALSE(fs::exists(folder / "A.md"));
    // A markdown file that appeared meanwhile is never replaced.
    folder.write("B.md", "theirs");
    // There are no images here, so the failure can only come from the existing markdown file.
    EXPECT_EQ(conversionFailure([&] { WordConversion::write("mine", {}, folder / "B.md", folder / "B assets"); }).code(),
        Code::couldNotWrite);
    EXPECT_EQ(readText(folder / "B.md"), "theirs");
}

TEST(WordConversion, CancelledBeforeWritingLeavesTheFolderAlone)
{
    TemporaryFolder folder;
    std::stop_source stop;
    // Stopped before the call, so the result does not depend on timing.
    stop.request_stop();
    auto failure = conversionFailure([&] { WordConversion::convert(fixture("Report.docx"), folder.path(), stop.get_token()); });
    EXPECT_EQ(failure.code(), Code::cancelled);
    EXPECT_EQ(failure.errorDescription(), "The conversion was cancelled. Nothing was written.");
    EXPECT_EQ(entries(folder.path()), 0u);
}

TEST(WordConversion, NotIncludedTexts)
{
    struct Case {
        const char* label;
        ImportReport report;
        std::optional<std::string> text;
    };
    ImportReport oneComment;
    oneComment.comments = 1;
    ImportReport commentsAndChart;
    commentsAndChart.comments = 2;
    commentsAndChart.charts = 1;
    ImportReport three;
    three.comments = 1;
    three.charts = 3;
    // A yes or no, not a count, so it is worded without a number.
    three.tableOfContents = true;
    ImportReport trackedAndEquation;
    trackedAndEquation.trackedChanges = true;
    trackedAndEquation.equations = 1;
    ImportReport equations;
    equations.equations = 3;
    // These kinds of content are deliberately not told to the user: a report with nothing else in
    // it gives no text at all, not an empty string.
    ImportReport untold;
    untold.textBoxes = 2;
    untold.placeholders = 1;
    untold.notes = 4;
    untold.unknown["foo"] = 1;
    // One field for each remaining wording, with counts of one and two mixed to cover singular and
    // plural, as in "1 header or footer" and "2 SmartArt graphics".
    ImportReport everything;
    everything.headersAndFooters = 1;
    everything.diagrams = 2;
    everything.objects = 1;
    everything.unreadableImages = 1;
    everything.linkedImages = 2;
    everything.symbols = 1;
    // Two items are joined by "and"; with three or more, commas come first and "and" stands before
    // the last. Equations and tracked changes do not go in that list but get sentences of their
    // own, so a report with only those has no "Not included:" part.
    const Case cases[] = {
        { "nothing", ImportReport {}, std::nullopt },
        { "one comment", oneComment, "Not included: 1 comment." },
        { "two and one", commentsAndChart, "Not included: 2 comments and 1 chart." },
        { "three", three, "Not included: 1 comment, 3 charts and the table of contents." },
        { "tracked", trackedAndEquation, "An equation is shown as text. Tracked changes were accepted." },
        { "equations", equations, "3 equations are shown as text." },
        { "untold", untold, std::nullopt },
        { "everything", everything,
            "Not included: 1 header or footer, 2 SmartArt graphics, 1 embedded object, 1 picture in a format Ostrel MD "
            "cannot show, 2 linked pictures and 1 symbol." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        EXPECT_EQ(WordConversion::notIncluded(test.report), test.text);
    }
}
