#include "MountMonitor.h"

#include <glib-unix.h>

#include <fcntl.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <utility>

namespace ostrel {

namespace {

// Far above any real mount table; a larger one is read only this far.
constexpr std::size_t kTableLimit = 16u << 20;

std::optional<std::string> readTable(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text;
    char buffer[65536];
    while (text.size() < kTableLimit && stream.read(buffer, sizeof buffer).gcount() > 0)
        text.append(buffer, static_cast<std::size_t>(stream.gcount()));
    if (stream.bad())
        return std::nullopt;
    return text;
}

}

MountMonitor::MountMonitor(std::function<void()> onChange, std::filesystem::path table, bool listen)
    : m_onChange(std::move(onChange))
    , m_table(std::move(table))
{
    if (auto text = readTable(m_table))
        m_mounts = mounts(*text);
    if (!listen)
        return;
    // The kernel marks the table's descriptor exceptional whenever a mount comes or goes.
    m_tableDescriptor = FileDescriptor(::open(m_table.c_str(), O_RDONLY | O_CLOEXEC));
    if (m_tableDescriptor) {
        m_tableSource = g_unix_fd_add(
            m_tableDescriptor.get(), static_cast<GIOCondition>(G_IO_PRI | G_IO_ERR),
            [](gint, GIOCondition, gpointer data) -> gboolean {
                static_cast<MountMonitor*>(data)->check();
                return G_SOURCE_CONTINUE;
            },
            this);
    }
    m_volumes = GObjectPtr<GVolumeMonitor>::adopt(g_volume_monitor_get());
    if (m_volumes) {
        m_mountAdded = connectSignal(m_volumes.get(), "mount-added", [this] { check(); });
        m_mountRemoved = connectSignal(m_volumes.get(), "mount-removed", [this] { check(); });
    }
}

MountMonitor::~MountMonitor()
{
    if (m_tableSource)
        g_source_remove(m_tableSource);
}

void MountMonitor::check()
{
    auto text = readTable(m_table);
    if (!text)
        return;
    auto now = mounts(*text);
    if (now == m_mounts)
        return;
    m_mounts = std::move(now);
    if (m_onChange)
        m_onChange();
}

std::set<std::string> MountMonitor::mounts(std::string_view table)
{
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": the id, the parent, the
    // device, the root inside the file system, then the mount point.
    std::set<std::string> result;
    std::istringstream lines { std::string(table) };
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point;
        if (fields >> id >> parent >> device >> root >> point)
            result.insert(id + ' ' + device + ' ' + point);
    }
    return result;
}

}
