#include <PlatformKit/Sha256.h>

#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

namespace {

// What the coreutils tool says about `path`, run without a shell.
std::string sha256sumOf(const std::filesystem::path& path)
{
    gchar* output = nullptr;
    gint status = 0;
    const gchar* argv[] = { "sha256sum", "--", path.c_str(), nullptr };
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
        &output, nullptr, &status, &error);
    if (!ran) {
        std::string message = error->message;
        g_error_free(error);
        ADD_FAILURE() << message;
        return {};
    }
    std::string text = output ? output : "";
    g_free(output);
    return text.substr(0, text.find(' '));
}

std::string patternBytes(std::size_t size)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xff);
    return bytes;
}

}

TEST(Sha256, KnownVectors)
{
    struct Case {
        std::string input;
        const char* expected;
    };
    const Case cases[] = {
        { "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" },
        { "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1" },
        { std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0" },
        { std::string("\0\xff", 2), "06eb7d6a69ee19e5fbdf749018d3d2abfa04bcbd1365db312eb86dc7169389b8" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.size());
        EXPECT_EQ(sha256Hex(c.input), c.expected);
        auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(c.input.data()), c.input.size());
        EXPECT_EQ(sha256Hex(bytes), c.expected);
    }
}

TEST(Sha256, IncrementalMatchesOneShotAtEverySplit)
{
    std::string input = patternBytes(300);
    std::string expected = sha256Hex(input);
    for (std::size_t split = 0; split <= input.size(); split += 37) {
        SCOPED_TRACE(split);
        Sha256 hasher;
        hasher.update(std::string_view(input).substr(0, split));
        hasher.update(std::string_view(input).substr(split));
        EXPECT_EQ(hasher.finishHex(), expected);
    }
}

TEST(Sha256, FinishStartsOver)
{
    Sha256 hasher;
    hasher.update("abc");
    EXPECT_EQ(hasher.finishHex(), sha256Hex("abc"));
    EXPECT_EQ(hasher.finishHex(), sha256Hex(""));
    hasher.update("a");
    auto digest = hasher.finish();
    EXPECT_EQ(hexString(digest), sha256Hex("a"));
}

TEST(Sha256, FileMatchesSha256sum)
{
    TemporaryFolder folder;
    struct Case {
        const char* name;
        std::size_t size;
    };
    // Around and across the read chunk size, where an off-by-one in the loop shows.
    const Case cases[] = {
        { "empty.md", 0 },
        { "small.md", 11 },
        { "chunk.bin", 64 * 1024 },
        { "chunk-plus-one.bin", 64 * 1024 + 1 },
        { "several-chunks.bin", 3 * 64 * 1024 + 4093 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = folder.write(c.name, patternBytes(c.size));
        std::string ours = sha256HexOfFile(path);
        EXPECT_EQ(ours, sha256sumOf(path));
        EXPECT_EQ(ours, sha256Hex(patternBytes(c.size)));
    }
}

TEST(Sha256, FileFailuresAreTyped)
{
    TemporaryFolder folder;
    auto fifo = folder / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto regular = folder.write("a.md", "x");

    struct Case {
        std::filesystem::path path;
        FileErrorCode expected;
    };
    const Case cases[] = {
        { folder / "missing.md", FileErrorCode::noSuchFile },
        { regular / "below-a-file", FileErrorCode::noSuchFile },
        { folder.path(), FileErrorCode::isFolder },
        // A FIFO with no writer would block a plain open or read forever.
        { fifo, FileErrorCode::notRegularFile },
        { "/dev/null", FileErrorCode::notRegularFile },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        try {
            sha256HexOfFile(c.path);
            ADD_FAILURE() << "no error";
        } catch (const FileError& error) {
            EXPECT_EQ(error.code(), c.expected);
        }
    }
}

TEST(Sha256, UnreadableFileIsReadNoPermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TemporaryFolder folder;
    auto path = folder.write("secret.md", "x");
    ::chmod(path.c_str(), 0);
    try {
        sha256HexOfFile(path);
        ADD_FAILURE() << "no error";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::readNoPermission);
    }
}

TEST(Sha256, RandomBytes)
{
    EXPECT_TRUE(randomBytes(0).empty());
    auto first = randomBytes(32);
    auto second = randomBytes(32);
    ASSERT_EQ(first.size(), 32u);
    EXPECT_NE(first, second);
    // A large request is filled to the end, not only its first slice.
    auto large = randomBytes((1 << 20) + 64);
    std::vector<std::uint8_t> tail(large.end() - 64, large.end());
    EXPECT_NE(tail, std::vector<std::uint8_t>(64, 0));
}

// A failed source is an error the caller sees and can report, not an end of the process.
TEST(Sha256, AFailedRandomSourceIsAPlainError)
{
    auto failing = [](unsigned char*, int) { return 0; };
    try {
        randomBytes(32, failing);
        FAIL() << "a failed source gave bytes";
    } catch (const RandomSourceError& error) {
        EXPECT_NE(std::string(error.what()).find("Couldn’t get random bytes"), std::string::npos) << error.what();
    }
    // Only a slice past the first fails: still an error, not a partly filled result.
    static int calls = 0;
    calls = 0;
    auto secondFails = [](unsigned char* bytes, int count) {
        std::fill(bytes, bytes + count, 1);
        return ++calls == 1 ? 1 : 0;
    };
    EXPECT_THROW(randomBytes((1 << 20) + 1, secondFails), RandomSourceError);
    EXPECT_EQ(calls, 2);
}
