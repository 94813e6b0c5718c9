#pragma once

#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gio/gio.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace ostrel {

// Tells when file systems are mounted or unmounted. GIO's volume monitor and the kernel's mount
// table (which wakes its pollers on every change) both ask for a check; the table decides: a
// report is made only when its list of mounts differs from the one seen last, so one mount that
// both sources announce is reported once. Main thread only.
class MountMonitor {
public:
    static constexpr std::string_view systemTable = "/proc/self/mountinfo";

    // `listen` false: nothing is watched; only check() reads the table (for tests).
    explicit MountMonitor(std::function<void()> onChange, std::filesystem::path table = std::string(systemTable),
        bool listen = true);
    ~MountMonitor();
    MountMonitor(const MountMonitor&) = delete;
    MountMonitor& operator=(const MountMonitor&) = delete;

    // Reads the table again and reports when the mounts differ from the last reading. A table
    // that cannot be read changes nothing.
    void check();

    // The mounts of a mountinfo text, each as its mount id, device and mount point.
    static std::set<std::string> mounts(std::string_view table);

private:
    std::function<void()> m_onChange;
    std::filesystem::path m_table;
    std::set<std::string> m_mounts;
    FileDescriptor m_tableDescriptor;
    // Removed before the descriptor closes.
    guint m_tableSource = 0;
    GObjectPtr<GVolumeMonitor> m_volumes;
    SignalConnection m_mountAdded;
    SignalConnection m_mountRemoved;
};

}
