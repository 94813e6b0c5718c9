#include <GitHubKit/ResponseCache.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace ostrel {
namespace {

Date someDate()
{
    return Date(std::chrono::seconds(1700000000)) + std::chrono::milliseconds(250);
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 0777;
}

class ResponseCacheTest : public ::testing::Test {
protected:
    ostrel::testing::TemporaryFolder temporary;
    ResponseCache cache { temporary / "caches" / "GitHub" };
};

TEST_F(ResponseCacheTest, FileNameIsTheKeyDigest)
{
    // SHA-256 of "abc".
    EXPECT_EQ(cache.fileURL("abc"),
        cache.folder() / "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
    const std::string url = "https://api.github.com/repos/o/r/contents/a.md?ref=main";
    EXPECT_NE(cache.fileURL("application/vnd.github+json " + url), cache.fileURL("application/vnd.github.raw " + url));
}

TEST_F(ResponseCacheTest, BodiesComeBackByteForByte)
{
    std::string binary;
    for (int i = 0; i < 256; ++i)
        binary += static_cast<char>(i);
    const std::string bodies[] = { "", "x", "ab", "abc", binary, std::string(3 * 1024 * 1024 + 1, '\xFE') };
    int index = 0;
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.size());
        std::string key = "key " + std::to_string(index++);
        ResponseCache::Entry entry { "W/\"abc\"", someDate(), body };
        cache.store(entry, key);
        auto read = cache.entry(key);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->body, body);
        EXPECT_EQ(read->etag, entry.etag);
        EXPECT_LT(std::chrono::abs(read->storedAt - entry.storedAt), std::chrono::microseconds(1));
    }
}

TEST_F(ResponseCacheTest, EntryWithoutETagLeavesTheKeyOut)
{
    cache.store({ std::nullopt, someDate(), "body" }, "k");
    auto json = nlohmann::json::parse(readFile(cache.fileURL("k")));
    EXPECT_FALSE(json.contains("etag"));
    EXPECT_EQ(json["body"], "Ym9keQ==");
    EXPECT_DOUBLE_EQ(json["storedAt"].get<double>(), 1700000000.25 - 978307200.0);
    auto entry = cache.entry("k");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->etag);
}

TEST_F(ResponseCacheTest, FolderAndFilesArePrivate)
{
    ::umask(022);
    cache.store({ "\"e\"", someDate(), "secret" }, "k");
    EXPECT_EQ(modeOf(cache.folder()), 0700u);
    EXPECT_EQ(modeOf(cache.fileURL("k")), 0600u);
    // Replacing keeps the file private, and leaves no temporary files behind.
    cache.store({ "\"f\"", someDate(), "newer" }, "k");
    EXPECT_EQ(modeOf(cache.fileURL("k")), 0600u);
    EXPECT_EQ(cache.entry("k")->body, "newer");
    size_t files = 0;
    for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(cache.folder()))
        ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(ResponseCacheTest, ClearRemovesEverythingAndStoreMakesTheFolderAgain)
{
    cache.store({ "\"e\"", someDate(), "one" }, "k");
    cache.clear();
    EXPECT_FALSE(std::filesystem::exists(cache.folder()));
    EXPECT_FALSE(cache.entry("k"));
    cache.clear();
    cache.store({ "\"e\"", someDate(), "two" }, "k");
    EXPECT_EQ(cache.entry("k")->body, "two");
}

TEST_F(ResponseCacheTest, UnusableFilesReadAsNoEntry)
{
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {
        { "empty object", "{}" },
        { "not JSON", "hello" },
        { "empty file", "" },
        { "array", "[]" },
        { "missing body", R"({"storedAt":1})" },
        { "missing date", R"({"body":""})" },
        { "body not Base64", R"({"storedAt":1,"body":"abc"})" },
        { "body with bad characters", R"({"storedAt":1,"body":"ab!="})" },
        { "etag of wrong type", R"({"storedAt":1,"body":"","etag":5})" },
        { "date as text", R"({"storedAt":"1","body":""})" },
        { "date out of range", R"({"storedAt":1e300,"body":""})" },
    };
    std::filesystem::create_directories(cache.folder());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(cache.fileURL(c.name), std::ios::binary) << c.contents;
        EXPECT_FALSE(cache.entry(c.name));
    }
    std::ofstream(cache.fileURL("null etag"), std::ios::binary) << R"({"storedAt":1,"body":"","etag":null})";
    ASSERT_TRUE(cache.entry("null etag"));
    EXPECT_FALSE(cache.entry("null etag")->etag);

    // A folder or a link under a key's name is not a cache file.
    std::filesystem::create_directory(cache.fileURL("folder"));
    EXPECT_FALSE(cache.entry("folder"));
    std::ofstream(temporary / "elsewhere.json") << R"({"storedAt":1,"body":""})";
    std::filesystem::create_symlink(temporary / "elsewhere.json", cache.fileURL("link"));
    EXPECT_FALSE(cache.entry("link"));
}

TEST(ResponseCacheFolder, DefaultFolderFollowsXdgCacheHome)
{
    const char* saved = std::getenv("XDG_CACHE_HOME");
    std::string previous = saved ? saved : "";
    ::setenv("XDG_CACHE_HOME", "/var/tmp/cachehome", 1);
    EXPECT_EQ(ResponseCache::defaultFolder(), std::filesystem::path("/var/tmp/cachehome/ostrelmd/GitHub"));
    ::setenv("XDG_CACHE_HOME", "relative", 1);
    ::setenv("HOME", ::getenv("HOME") ? ::getenv("HOME") : "/home/x", 1);
    EXPECT_EQ(ResponseCache::defaultFolder(), std::filesystem::path(::getenv("HOME")) / ".cache/ostrelmd/GitHub");
    if (saved)
        ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

}
}
