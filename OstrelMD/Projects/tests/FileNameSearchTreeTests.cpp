#include <MovedAndMissing/FileNameSearch.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel {
namespace {

// 200,000 file names in 400 folders; `wanted` lies in three of them, once with other letter case.
class GeneratedTreeSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tree = new testing::TemporaryFolder;
        // One file per folder under 500 names: directory entries are what the walk reads, and
        // links are quicker to make than files.
        for (int d = 0; d < 400; ++d) {
            auto folder = *tree / ("d" + std::to_string(d));
            std::filesystem::create_directories(folder);
            std::filesystem::path first;
            for (int f = 0; f < 500; ++f) {
                std::string name = "f" + std::to_string(d * 500 + f) + ".md";
                if (f == 0 && (d == 7 || d == 300))
                    name = "wanted.md";
                if (f == 0 && d == 150)
                    name = "Wanted.md";
                if (f == 0) {
                    int descriptor = ::open((folder / name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    ASSERT_GE(descriptor, 0);
                    ::close(descriptor);
                    first = folder / name;
                    continue;
                }
                ASSERT_EQ(::link(first.c_str(), (folder / name).c_str()), 0);
            }
        }
    }
    static void TearDownTestSuite()
    {
        delete tree;
        tree = nullptr;
    }
    static testing::TemporaryFolder* tree;
};

testing::TemporaryFolder* GeneratedTreeSearchTest::tree = nullptr;

TEST_F(GeneratedTreeSearchTest, FindsEveryFileOfTheExactNameWithinTheTimeOut)
{
    // Generous: this checks what the walk finds, not how fast a sanitized build on a busy machine
    // walks (the time-out itself is the next test's).
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto found = FileNameSearch::find("wanted.md", { tree->path() }, deadline, {});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string> { (*tree / "d300/wanted.md").string(), (*tree / "d7/wanted.md").string() }));
    EXPECT_TRUE(FileNameSearch::find("nothing-has-this-name.md", { tree->path() }, deadline, {}).empty());
}

TEST_F(GeneratedTreeSearchTest, AnExpiredTimeOutEndsTheWalkWithWhatItHas)
{
    auto started = std::chrono::steady_clock::now();
    auto found = FileNameSearch::find("wanted.md", { tree->path() }, started, {});
    EXPECT_LE(found.size(), 2u);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}
}
