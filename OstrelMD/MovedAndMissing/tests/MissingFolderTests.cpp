/*
 * Checks on a real temporary disk what MissingFolder::inspect says about a folder: whether it
 * exists, and which directory at or above it still does.
 */
#include <MovedAndMissing/MissingFolder.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

TEST(MissingFolder, WalksUpToTheNearestExistingDirectory)
{
    testing::TemporaryFolder disk;
    disk.write("kept/Notes/a.md", "a");
    disk.write("kept/file", "not a folder");
    struct Case {
        const char* what;
        fs::path folder;
        bool exists;
        std::optional<fs::path> nearest;
    };
    // For kept/file/Sub the walk passes kept/file, which exists but is a regular file, and stops
    // at kept. The last two rows must give no nearest directory at all, so a caller has to handle
    // an empty answer.
    const Case cases[] = {
        { "folder still there", disk / "kept/Notes", true, disk / "kept/Notes" },
        { "folder and parent gone", disk / "kept/Gone/Deeper", false, disk / "kept" },
        { "a regular file is not a folder", disk / "kept/file/Sub", false, disk / "kept" },
        { "volume not mounted", "/media/nobody-here/Disk/notes", false, std::nullopt },
        { "fewer than three components", "/tmp", false, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto found = MissingFolder::inspect(test.folder);
        EXPECT_EQ(found.folder, test.folder);
        EXPECT_EQ(found.exists, test.exists);
        EXPECT_EQ(found.nearest, test.nearest);
    }
}

TEST(MissingFolder, ScopedInspectionGivesTheSameAnswer)
{
    testing::TemporaryFolder disk;
    disk.write("granted/Notes/a.md", "a");
    auto folder = disk / "granted/Notes";
    // The second argument is the granted folder above the inspected one; passing it must change no
    // field of the answer.
    EXPECT_EQ(MissingFolder::inspect(folder, disk / "granted"), MissingFolder::inspect(folder));
    EXPECT_TRUE(MissingFolder::inspect(folder, disk / "granted").exists);
}

}
}
