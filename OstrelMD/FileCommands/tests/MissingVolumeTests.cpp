/*
 * Gives isOnMissingVolume a handwritten mount table and checks which paths count as lying on a
 * drive that is not mounted.
 */
#include <FileCommands/MissingVolume.h>

#include "FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::testing;

TEST(MissingVolume, DrivesThatAreNotMounted)
{
    TemporaryFolder folder;
    // The mount table writes a space as \040, so the mount point must be decoded before "USB
    // Stick" can match.
    auto mounts = folder.write("mountinfo",
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/ann/USB\\040Stick rw - vfat /dev/sdb1 rw\n"
        "41 22 8:18 / /mnt/backup rw - ext4 /dev/sdb2 rw\n");
    ::setenv("USER", "ann", 1);
    // With USER set to ann, bob's absent drive is not counted, nor is "/media/ann" itself, which
    // names no drive.
    struct Case {
        const char* path;
        bool missing;
    } cases[] = {
        { "/media/ann/USB Stick/notes.md", false },
        { "/media/ann/Gone Drive/notes.md", true },
        { "/run/media/ann/Gone/notes.md", true },
        { "/mnt/backup/notes.md", false },
        { "/mnt/elsewhere-that-does-not-exist/notes.md", true },
        { "/media/bob/Gone/notes.md", false },
        { "/media/ann", false },
        { "/home/ann/notes.md", false },
        { "", false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.path);
        EXPECT_EQ(isOnMissingVolume(test.path, mounts), test.missing);
    }
}
