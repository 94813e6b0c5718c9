/*
 * Checks that a document held in memory is written out with exactly the bytes that were read, that
 * a folder or a missing path reads as no bytes, and that Markdown is served as plain text where
 * the system does not know its type.
 */
#include <DocumentView/DownloadedCopy.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string contents(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

TEST(DownloadedCopyTest, TheCopyIsByteForByteTheDocument)
{
    TemporaryFolder folder;
    // UTF-16 with a byte-order mark and CRLF line endings, and an empty file.
    const std::string utf16("\xFF\xFE#\0 \0A\0\r\0\n\0b\0\r\0\n\0", 18);
    // The UTF-16 text is built with its length of 18 because it holds zero bytes: taken from the
    // literal alone, it would end after three.
    for (const std::string& bytes : { utf16, std::string() }) {
        SCOPED_TRACE(bytes.size());
        auto source = folder / "source.md";
        // The stream is a temporary, closed at the end of this statement, so the bytes are in the
        // file before it is read.
        std::ofstream(source, std::ios::binary) << bytes;
        auto copy = DownloadedCopy::read(source);
        EXPECT_EQ(copy.data.size(), bytes.size());
        auto saved = folder / "saved.md";
        copy.write(saved);
        EXPECT_EQ(contents(saved), bytes);
    }
}

TEST(DownloadedCopyTest, ReadingSomethingOtherThanAFileGivesNoBytes)
{
    TemporaryFolder folder;
    EXPECT_TRUE(DownloadedCopy::read(folder.path()).data.empty());
    EXPECT_TRUE(DownloadedCopy::read(folder / "missing.md").data.empty());
}

TEST(DownloadedCopyTest, PlainTextUnlessTheSystemKnowsMarkdown)
{
    EXPECT_EQ(DownloadedCopy::markdownContentType(true), "text/markdown");
    EXPECT_EQ(DownloadedCopy::markdownContentType(false), "text/plain");
    const auto& type = DownloadedCopy::markdownContentType();
    EXPECT_TRUE(type == "text/markdown" || type == "text/plain");
    EXPECT_EQ(&DownloadedCopy::markdownContentType(), &type);
}

}
}
