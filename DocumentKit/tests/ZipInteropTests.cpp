// Archives made by the command-line zip tools, 7-Zip, Python's zipfile and LibreOffice, read back
// by our reader; archives made by our writer, checked by those tools.

#include <DocumentKit/ZipReader.h>
#include <DocumentKit/ZipWriter.h>

#include <PlatformKitTesting/OfficeProfile.h>
#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>

using namespace ostrel;
using ostrel::testing::bytesOf;
using ostrel::testing::officeProfileArgument;
using ostrel::testing::TemporaryFolder;
using ostrel::testing::textOf;
using Code = ZipReader::Failure::Code;

namespace {

struct Outcome {
    // The value -1 stands until a result is filled in, so an Outcome left as it is cannot pass a
    // check for status 0.
    int status = -1;
    std::string output;
};

// Runs a program in `folder` without a shell, collecting all it prints.
Outcome run(const std::filesystem::path& folder, std::vector<std::string> arguments, const std::string& input = {})
{
    auto result = ostrel::testing::runProgram(folder, std::move(arguments), input);
    // Standard error is put after standard output, so a failed check can print both. A test that
    // compares the output exactly therefore also requires that the program wrote nothing to
    // standard error.
    return { result.status, result.output + result.errors };
}

Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), {});
}

// Catches the refusal thrown by the constructor and returns it for comparison. If the archive
// opens, the test is marked as failed but goes on with a placeholder, whose code is not one that
// the callers here expect.
ZipReader::Failure openFailure(const Bytes& archive)
{
    try {
        ZipReader reader(archive);
    } catch (const ZipReader::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "archive opened";
    return ZipReader::Failure(Code::notAnArchive, "(opened)");
}

// Tries each folder of PATH in turn for an executable of that name. An unset PATH is treated as an
// empty one and gives false; empty elements are skipped, so the current folder is not searched
// through them.
bool haveProgram(const char* name)
{
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (!folder.empty() && access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// Sets one environment variable for a scope.
class ScopedVariable {
public:
    // Only the pointer to the name is kept, so the name must outlive the object, as a string
    // literal does. The old value is copied before setenv runs, because that call may invalidate
    // what getenv returned.
    ScopedVariable(const char* name, const std::string& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable()
    {
        // An empty optional means the variable did not exist before. That differs from an empty
        // value, so the variable is removed again and not set to "".
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly over a value set in the meantime.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// unzip takes member names as wildcard patterns: each wildcard character is put in a class of its own.
std::string unzipPattern(std::string_view name)
{
    std::string pattern;
    for (char c : name) {
        // For example, "[Content_Types].xml" becomes "[[]Content_Types].xml". A closing bracket
        // can stay as it is, since it is special only after an opening one, and those are now
        // enclosed.
        if (c == '[' || c == '*' || c == '?')
            pattern += std::string("[") + c + "]";
        else
            pattern += c;
    }
    return pattern;
}

// Every entry of `archive` read by our reader (size and CRC-32 checked on the way) and by
// `unzip -p`, with the names `zipinfo -1` lists.
void expectSameAsUnzip(const std::filesystem::path& folder, const std::string& archive)
{
    SCOPED_TRACE(archive);
    ZipReader reader(readFile(folder / archive));
    Outcome listing = run(folder, { "zipinfo", "-1", archive });
    // A fatal assertion leaves only this helper; the calling test goes on with its next archive.
    ASSERT_EQ(listing.status, 0) << listing.output;
    // The names are joined in the reader's order, each with a newline, to match the listing byte
    // for byte. A missing, extra or reordered entry fails the comparison.
    std::string names;
    for (const ZipReader::Entry& entry : reader.entries())
        names += entry.name + "\n";
    EXPECT_EQ(names, listing.output);

    for (const ZipReader::Entry& entry : reader.entries()) {
        SCOPED_TRACE(entry.name);
        Bytes data = reader.data(entry);
        EXPECT_EQ(std::int64_t(data.size()), entry.size);
        EXPECT_EQ(std::uint32_t(::crc32(0, data.data(), unsigned(data.size()))), entry.crc); // zlib as the second opinion
        // This calls runProgram directly, because run would append standard error to the output
        // and a warning would then look like a difference in the entry's bytes.
        auto extracted = ostrel::testing::runProgram(folder, { "unzip", "-p", archive, unzipPattern(entry.name) });
        EXPECT_EQ(extracted.status, 0) << extracted.errors;
        // The comparison sits inside EXPECT_TRUE so that a mismatch prints two sizes and not the
        // whole content, which may be large or binary.
        EXPECT_TRUE(textOf(data) == extracted.output) << data.size() << " bytes against " << extracted.output.size();
    }
}

// A Writer document with a heading, an embedded picture, a table and enough text to span
// several deflate blocks, in the flat (single XML file) format.
std::string flatWriterDocument()
{
    std::string document = R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:body><office:text>
<text:h text:outline-level="1">Report</text:h>
<text:p><draw:frame draw:name="pic" svg:width="2cm" svg:height="2cm" text:anchor-type="as-char"><draw:image><office:binary-data>
iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==
</office:binary-data></draw:image></draw:frame></text:p>
<table:table table:name="Counts"><table:table-column table:number-columns-repeated="2"/><table:table-row>
<table:table-cell><text:p>Pears</text:p></table:table-cell><table:table-cell><text:p>42</text:p></table:table-cell>
</table:table-row></table:table>
)";
    // The numbers run from 0 to 299; ReadsArchivesOfLibreOffice looks for "Paragraph 299" to see
    // that the text came through to its last paragraph. The escapes are UTF-8 for text outside
    // ASCII.
    for (int i = 0; i < 300; ++i)
        document += "<text:p>Paragraph " + std::to_string(i) + ": the quick brown fox, caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC.</text:p>\n";
    return document + "</office:text></office:body></office:document>\n";
}

// GoogleTest makes a new fixture object for each test, so each one starts with its own folder and
// the same small docs tree. The tools run inside that folder with relative paths, which gives
// member names beginning with "docs/", as expectDocs needs.
class ZipInterop : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The heading with its two newlines is 9 bytes, so the file has 9 + 2,000 + 1 = 2,010
        // bytes, the size expected of the streamed archive below.
        folder.write("docs/readme.md", "# Title\n\n" + std::string(2000, 'a') + "\n");
        folder.write("docs/word/document.xml", "<w:document/>");
        folder.write("docs/empty.txt", "");
        // The literal is split because the escape \xA9 would otherwise take the following d as one
        // more hexadecimal digit.
        folder.write("docs/m\xC3\xA9" "dia.txt", "accent");
    }

    // Looks the files up by name, so the order of entries and the folder entries that some tools
    // add make no difference. The contents must stay in step with SetUp.
    void expectDocs(const ZipReader& reader)
    {
        EXPECT_EQ(textOf(reader.data("docs/readme.md")), "# Title\n\n" + std::string(2000, 'a') + "\n");
        EXPECT_EQ(textOf(reader.data("docs/word/document.xml")), "<w:document/>");
        EXPECT_TRUE(reader.data("docs/empty.txt").empty());
        EXPECT_EQ(textOf(reader.data("docs/m\xC3\xA9" "dia.txt")), "accent");
    }

    TemporaryFolder folder;
};

}

TEST_F(ZipInterop, ReadsArchivesOfTheZipCommand)
{
    ASSERT_EQ(run(folder.path(), { "zip", "-q", "-r", "plain.zip", "docs" }).status, 0);
    expectDocs(ZipReader(readFile(folder / "plain.zip")));

    // The option -fz forces Zip64 structures, which files this small would not otherwise get.
    ASSERT_EQ(run(folder.path(), { "zip", "-q", "-r", "-fz", "zip64.zip", "docs" }).status, 0);
    expectDocs(ZipReader(readFile(folder / "zip64.zip")));

    // Written to a pipe: sizes follow the data in descriptors.
    Outcome streamed = run(folder.path(), { "zip", "-q", "-", "docs/readme.md" });
    ASSERT_EQ(streamed.status, 0);
    // The archive is what zip wrote to standard output, and run appends standard error to it.
    // Hence -q: a message would land behind the end record and spoil the archive.
    ZipReader reader(bytesOf(streamed.output));
    EXPECT_EQ(reader.data("docs/readme.md").size(), 2010u);
}

TEST_F(ZipInterop, RefusesEncryptedSplitAndBzip2ArchivesOfTheZipCommand)
{
    // The password option encrypts the members, and the reader must refuse at opening, before an
    // entry is asked for.
    ASSERT_EQ(run(folder.path(), { "zip", "-q", "-P", "secret", "-r", "locked.zip", "docs" }).status, 0);
    EXPECT_EQ(openFailure(readFile(folder / "locked.zip")).code(), Code::encrypted);

    folder.write("large.bin", std::string(200'000, '\0'));
    // Random bytes hardly deflate, so 200,000 of them need more than three parts of 65,536 bytes.
    // The zeros of large.bin would shrink into a single part. The fixed seed gives the same bytes
    // on each run.
    std::mt19937 random(11);
    std::string noise;
    for (int i = 0; i < 200'000; ++i)
        noise.push_back(char(random()));
    folder.write("noise.bin", noise);
    ASSERT_EQ(run(folder.path(), { "zip", "-q", "-s", "64k", "split.zip", "noise.bin" }).status, 0);
    // Makes sure that zip really split the archive; otherwise the refusal below would be tested on
    // an ordinary file.
    ASSERT_TRUE(std::filesystem::exists(folder / "split.z01"));
    EXPECT_EQ(openFailure(readFile(folder / "split.zip")).code(), Code::multipleDisks);

    // Support for bzip2 is a build option of zip, so this check is left out when the command
    // fails. The file of zeros compresses well, which leaves zip no reason to store it instead.
    if (run(folder.path(), { "zip", "-q", "-Z", "bzip2", "bz.zip", "large.bin" }).status == 0) {
        EXPECT_EQ(openFailure(readFile(folder / "bz.zip")), ZipReader::Failure(Code::unsupportedMethod, "large.bin", 12));
    }
}

TEST_F(ZipInterop, ReadsArchivesOf7Zip)
{
    Outcome made = run(folder.path(), { "7zz", "a", "-tzip", "-bd", "seven.zip", "docs" });
    ASSERT_EQ(made.status, 0) << made.output;
    expectDocs(ZipReader(readFile(folder / "seven.zip")));

    Outcome aes = run(folder.path(), { "7zz", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", "aes.zip", "docs" });
    ASSERT_EQ(aes.status, 0) << aes.output;
    EXPECT_EQ(openFailure(readFile(folder / "aes.zip")).code(), Code::encrypted);

    // Only one file is packed, so the name in the expected failure is known. The last value of the
    // failure is the method number, here 14 for LZMA.
    Outcome lzma = run(folder.path(), { "7zz", "a", "-tzip", "-bd", "-mm=LZMA", "lzma.zip", "docs/readme.md" });
    ASSERT_EQ(lzma.status, 0) << lzma.output;
    EXPECT_EQ(openFailure(readFile(folder / "lzma.zip")), ZipReader::Failure(Code::unsupportedMethod, "docs/readme.md", 14));
}

TEST_F(ZipInterop, ReadsArchivesOfPythonsZipfile)
{
    // Writes the same files twice, the second time with force_zip64, which puts Zip64 fields into
    // the local headers even though the files are small. The walk adds files only, so these
    // archives have no folder entries.
    const char* script = R"(import zipfile, os
for name, z64 in (("py.zip", False), ("py64.zip", True)):
    with zipfile.ZipFile(name, "w", zipfile.ZIP_DEFLATED) as z:
        for root, _, files in os.walk("docs"):
            for f in sorted(files):
                p = os.path.join(root, f)
                with open(p, "rb") as src, z.open(p, "w", force_zip64=z64) as dst:
                    dst.write(src.read())
)";
    folder.write("make.py", script);
    Outcome outcome = run(folder.path(), { "python3", "make.py" });
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    expectDocs(ZipReader(readFile(folder / "py.zip")));
    expectDocs(ZipReader(readFile(folder / "py64.zip")));
}

TEST_F(ZipInterop, WrittenArchivesPassTheZipTools)
{
    // The entries cover a name with wildcard characters, compressed and stored data, and an empty
    // entry for which compression is requested.
    ZipWriter writer(std::chrono::system_clock::now());
    writer.add("[Content_Types].xml", bytesOf("<?xml version=\"1.0\"?><Types/>"), ZipWriter::Compress::yes);
    writer.add("word/document.xml", bytesOf(std::string(5000, 'x')), ZipWriter::Compress::yes);
    writer.add("word/media/image1.png", bytesOf("\x89PNG not really"), ZipWriter::Compress::no);
    writer.add("empty.txt", {}, ZipWriter::Compress::yes);
    // Deflated in pieces to more than the packer's output steps.
    std::string large;
    // The loop stops at 4,000,000 bytes or slightly more, so the cut at 1,500,000 lies well inside
    // the text, wherever it falls in a line. The two pieces must be appended in order to give one
    // continuous stream.
    for (int line = 0; large.size() < 4'000'000; ++line)
        large += "<w:p><w:t>line " + std::to_string(line) + "</w:t></w:p>";
    const Bytes head = bytesOf(std::string_view(large).substr(0, 1'500'000));
    const Bytes rest = bytesOf(std::string_view(large).substr(1'500'000));
    // The spans only refer to the bytes of head and rest, which is why both are named variables
    // that live until the pieces have been appended.
    const std::span<const std::uint8_t> pieces[] = { head, rest };
    ZipDeflation deflation;
    for (const auto& piece : pieces)
        deflation.append(piece);
    writer.addDeflated("word/large.xml", std::move(deflation));
    Bytes archive = writer.finish();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the first tool opens it.
    std::ofstream(folder / "ours.zip", std::ios::binary).write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));

    Outcome unzip = run(folder.path(), { "unzip", "-t", "ours.zip" });
    EXPECT_EQ(unzip.status, 0) << unzip.output;
    EXPECT_NE(unzip.output.find("No errors detected"), std::string::npos) << unzip.output;

    Outcome zipinfo = run(folder.path(), { "zipinfo", "-v", "ours.zip" });
    EXPECT_EQ(zipinfo.status, 0) << zipinfo.output;
    EXPECT_NE(zipinfo.output.find("word/document.xml"), std::string::npos);
    // Looks for the word "warning" in the text as well as checking the status, so that a complaint
    // which leaves the status at 0 also fails the test.
    EXPECT_EQ(zipinfo.output.find("warning"), std::string::npos) << zipinfo.output;

    Outcome python = run(folder.path(), { "python3", "-m", "zipfile", "-t", "ours.zip" });
    EXPECT_EQ(python.status, 0) << python.output;
    EXPECT_NE(python.output.find("Done testing"), std::string::npos) << python.output;

    Outcome seven = run(folder.path(), { "7zz", "t", "-bd", "ours.zip" });
    EXPECT_EQ(seven.status, 0) << seven.output;
    EXPECT_NE(seven.output.find("Everything is Ok"), std::string::npos) << seven.output;

    Outcome extracted = run(folder.path(), { "unzip", "-p", "ours.zip", "word/document.xml" });
    // No status is checked here: a failed extraction shows as different output, and a message on
    // standard error would break the equality too.
    EXPECT_EQ(extracted.output, std::string(5000, 'x'));
    Outcome extractedLarge = run(folder.path(), { "unzip", "-p", "ours.zip", "word/large.xml" });
    EXPECT_EQ(extractedLarge.output, large);
}

TEST_F(ZipInterop, ReadsArchivesOfLibreOffice)
{
    // Only LibreOffice is optional. The other tests run their tools without asking, so a missing
    // zip or 7zz makes them fail, not skip.
    if (!haveProgram("soffice"))
        GTEST_SKIP() << "LibreOffice is not installed";
    folder.write("sources/report.fodt", flatWriterDocument());
    std::string notes = "Notes\n\n";
    for (int i = 0; i < 500; ++i)
        notes += "line " + std::to_string(i) + " of plain notes\n";
    folder.write("sources/notes.txt", notes);

    // A private home and profile, so that runs never share LibreOffice's state; one start of
    // LibreOffice converts both sources.
    ScopedVariable home("HOME", (folder / "home").string());
    const std::string profile = officeProfileArgument(folder / "profile");
    // Each pass starts the program once for one target format and writes both results to out, so
    // the two passes leave the four archives compared below.
    for (const char* format : { "odt", "docx" }) {
        Outcome converted = run(folder.path(), { "soffice", profile, "--headless", "--convert-to", format, "--outdir",
                                                   (folder / "out").string(), "sources/report.fodt", "sources/notes.txt" });
        ASSERT_EQ(converted.status, 0) << converted.output;
    }

    for (const char* archive : { "out/report.odt", "out/notes.odt", "out/report.docx", "out/notes.docx" })
        expectSameAsUnzip(folder.path(), archive);

    // OpenDocument packages start with their media type, stored; folders are empty stored entries.
    ZipReader odt(readFile(folder / "out/report.odt"));
    // This must be fatal, because front() on an empty list is undefined.
    ASSERT_FALSE(odt.entries().empty());
    EXPECT_EQ(odt.entries().front().name, "mimetype");
    EXPECT_EQ(odt.entries().front().method, 0);
    EXPECT_EQ(textOf(odt.data("mimetype")), "application/vnd.oasis.opendocument.text");
    EXPECT_NE(textOf(odt.data("content.xml")).find("Paragraph 299"), std::string::npos);
    // The source document holds its picture as base64 text inside the XML; in the package it must
    // have become a separate entry that is not empty.
    bool hasPicture = false;
    for (const ZipReader::Entry& entry : odt.entries())
        hasPicture = hasPicture || (entry.name.starts_with("Pictures/") && entry.size > 0);
    EXPECT_TRUE(hasPicture);

    ZipReader docx(readFile(folder / "out/report.docx"));
    EXPECT_TRUE(docx.entry("[Content_Types].xml"));
    EXPECT_NE(textOf(docx.data("word/document.xml")).find("Pears"), std::string::npos);
    EXPECT_TRUE(docx.entry("word/media/image1.png"));
}
