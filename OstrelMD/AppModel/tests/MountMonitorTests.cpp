#include "../model/src/MountMonitor.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fstream>

namespace ostrel {
namespace {

constexpr const char* kRoot = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n";
constexpr const char* kStick = "97 22 8:17 / /media/user/My\\040Stick rw,nosuid shared:50 - vfat /dev/sdb1 rw\n";

TEST(MountMonitorTest, ReadsIdDeviceAndMountPointOfEachLine)
{
    auto mounts = MountMonitor::mounts(std::string(kRoot) + kStick + "broken line\n\n");
    EXPECT_EQ(mounts, (std::set<std::string> { "22 8:1 /", "97 8:17 /media/user/My\\040Stick" }));
}

TEST(MountMonitorTest, ReportsOnlyWhenTheTableChanged)
{
    testing::TemporaryFolder folder;
    auto table = folder.write("mountinfo", kRoot);
    int reports = 0;
    MountMonitor monitor([&] { ++reports; }, table, /*listen=*/false);
    // Both sources announce the same mount: one report.
    monitor.check();
    EXPECT_EQ(reports, 0);
    folder.write("mountinfo", std::string(kRoot) + kStick);
    monitor.check();
    monitor.check();
    EXPECT_EQ(reports, 1);
    folder.write("mountinfo", kRoot);
    monitor.check();
    EXPECT_EQ(reports, 2);
    // A table that cannot be read changes nothing.
    std::filesystem::remove(table);
    monitor.check();
    folder.write("mountinfo", kRoot);
    monitor.check();
    EXPECT_EQ(reports, 2);
}

// The real table and volume monitor: nothing is reported while nothing is mounted.
TEST(MountMonitorTest, SystemTableIsQuietWhileNothingChanges)
{
    int reports = 0;
    {
        MountMonitor monitor([&] { ++reports; });
        monitor.check();
    }
    EXPECT_EQ(reports, 0);
}

}
}
