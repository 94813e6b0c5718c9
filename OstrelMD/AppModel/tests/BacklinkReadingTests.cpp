#include <AppModel/BacklinkIndex.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, std::string_view content)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// Sets the modification time to `seconds` after the epoch.
void setModified(const fs::path& path, long seconds)
{
    timespec times[2] = { { seconds, 0 }, { seconds, 0 } };
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

std::vector<std::string> tagsOf(std::string_view markdown)
{
    return BacklinkIndex::tags(FrontMatter::split(markdown).frontMatter);
}

TEST(BacklinkTagsTest, ReadsTagsFromFrontMatter)
{
    using Tags = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* markdown;
        Tags tags;
    };
    const Case cases[] = {
        { "list with repeats", "---\ntags: [Idea, idea, \"#plan\"]\n---\nBody\n", { "Idea", "plan" } },
        { "block list", "---\ntags:\n  - one\n  - '#two'\n---\n", { "one", "two" } },
        { "text split at commas", "---\ntags: one, two,, three\n---\n", { "one", "two", "three" } },
        { "spaces do not separate", "---\ntags: big idea\n---\n", { "big idea" } },
        { "key in any case", "---\nTags: x\n---\n", { "x" } },
        { "first tags entry wins", "---\nTAGS: first\ntags: second\n---\n", { "first" } },
        { "other keys", "---\ntag: x\ntitle: y\n---\n", {} },
        { "only marks", "---\ntags: '#', \" \"\n---\n", {} },
        { "no front matter", "tags: x\n", {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(tagsOf(testCase.markdown), testCase.tags);
    }
}

TEST(BacklinkPathKeyTest, KeysArePathsAsWrittenNormalised)
{
    EXPECT_EQ(BacklinkIndex::pathKey("/docs/./sub/../Notes.md"), "/docs/Notes.md");
    EXPECT_EQ(BacklinkIndex::pathKey("/docs/sub/"), "/docs/sub");
    // Two files on a case-sensitive disk.
    EXPECT_NE(BacklinkIndex::pathKey("/docs/Notes.md"), BacklinkIndex::pathKey("/docs/notes.md"));
}

TEST(BacklinkPathKeyTest, NormalisesAsTheFileSystemLibraryDoes)
{
    const char* pieces[] = { "/", "//", "a", "b.md", ".", "..", "/.", "/..", "x y" };
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 9);
    for (int round = 0; round < 4000; ++round) {
        std::string path = "/";
        for (int count = length(random); count > 0; --count)
            path += pieces[pick(random)];
        SCOPED_TRACE(path);
        auto expected = fs::path(path).lexically_normal().string();
        while (expected.size() > 1 && expected.back() == '/')
            expected.pop_back();
        EXPECT_EQ(BacklinkIndex::pathKey(path), expected);
    }
}

class BacklinkReaderTest : public ::testing::Test {
protected:
    std::optional<BacklinkIndex::Entry> read(const fs::path& path, const BacklinkIndex::Cache& cache = {})
    {
        return reader.entry(path, cache, BacklinkIndex::pathKey(path));
    }

    ostrel::testing::TemporaryFolder folder;
    BacklinkIndex::Reader reader;
};

TEST_F(BacklinkReaderTest, ReadsLinksAndTagsOfAFile)
{
    auto path = folder / "docs" / "a.md";
    writeFile(path, "---\ntags: [x]\n---\nSee [b](b.md#top), [c](sub/c.md), [web](https://example.com/d.md) "
                    "and [ref][r].\n\n[r]: ../e.md\n");
    auto entry = read(path);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->modified);
    const std::set<std::string> targets { (folder / "docs" / "b.md").string(), (folder / "docs" / "sub" / "c.md").string(),
        (folder / "e.md").string() };
    EXPECT_EQ(entry->targets, targets);
    EXPECT_EQ(entry->tags, std::vector<std::string> { "x" });
}

TEST_F(BacklinkReaderTest, ReadsFilesUpToTheSizeLimit)
{
    const std::string head = "---\ntags: big\n---\n";
    struct Case {
        const char* name;
        std::size_t size;
        bool read;
    };
    const Case cases[] = {
        { "exactly the limit", BacklinkIndex::maxFileBytes, true },
        { "one byte more", BacklinkIndex::maxFileBytes + 1, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto path = folder / "big.md";
        std::string content = head;
        content.resize(testCase.size, 'x');
        writeFile(path, content);
        auto entry = read(path);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->modified);
        EXPECT_EQ(entry->tags.empty(), !testCase.read);
    }
}

TEST_F(BacklinkReaderTest, ReadsNothingButRegularFiles)
{
    auto fifo = folder / "pipe.md";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto device = folder / "zero.md";
    fs::create_symlink("/dev/zero", device);
    auto directory = folder / "folder.md";
    fs::create_directories(directory);
    auto linked = folder / "linked.md";
    writeFile(folder / "real.md", "---\ntags: real\n---\n");
    fs::create_symlink(folder / "real.md", linked);

    // A FIFO without a writer would block a plain open or read for ever.
    for (const auto& path : { fifo, device, directory }) {
        SCOPED_TRACE(path.string());
        auto entry = read(path);
        ASSERT_TRUE(entry);
        EXPECT_TRUE(entry->targets.empty());
        EXPECT_TRUE(entry->tags.empty());
    }
    auto entry = read(linked);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->tags, std::vector<std::string> { "real" });
}

TEST_F(BacklinkReaderTest, MissingFileGivesAnEmptyEntryWithoutADate)
{
    auto entry = read(folder / "gone.md");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->modified);
    EXPECT_TRUE(entry->targets.empty());
    // Still gone: unchanged, not read again.
    BacklinkIndex::Cache cache { { BacklinkIndex::pathKey(folder / "gone.md"), *entry } };
    EXPECT_FALSE(read(folder / "gone.md", cache));
}

TEST_F(BacklinkReaderTest, ReadsAgainOnlyWhenTheModificationTimeChanges)
{
    auto path = folder / "a.md";
    writeFile(path, "---\ntags: one\n---\n");
    setModified(path, 1'700'000'000);
    auto first = read(path);
    ASSERT_TRUE(first);
    BacklinkIndex::Cache cache { { BacklinkIndex::pathKey(path), *first } };
    EXPECT_FALSE(read(path, cache));

    // An empty cached entry of an unchanged file stays as it is.
    cache[BacklinkIndex::pathKey(path)].tags.clear();
    EXPECT_FALSE(read(path, cache));

    // Touched, same content: read again.
    setModified(path, 1'700'000'001);
    auto touched = read(path, cache);
    ASSERT_TRUE(touched);
    EXPECT_EQ(touched->tags, std::vector<std::string> { "one" });
}

TEST_F(BacklinkReaderTest, PassReadsOnlyChangedFilesAndStopsWhenAsked)
{
    auto a = folder / "a.md";
    auto b = folder / "b.md";
    writeFile(a, "[b](b.md)\n");
    writeFile(b, "text\n");
    BacklinkIndex::ReadList files { { a, folder.path() }, { b, folder.path() } };
    auto first = BacklinkIndex::readEntries(files, {}, {});
    ASSERT_EQ(first.size(), 2u);
    EXPECT_TRUE(first.at(BacklinkIndex::pathKey(a)).targets.contains(b.string()));
    EXPECT_TRUE(BacklinkIndex::readEntries(files, first, {}).empty());

    std::stop_source stop;
    stop.request_stop();
    EXPECT_TRUE(BacklinkIndex::readEntries(files, {}, stop.get_token()).empty());
}

}
}
