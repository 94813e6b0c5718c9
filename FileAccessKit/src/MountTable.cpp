/*
 * Answers questions about mounts in two ways: by parsing the kernel's mount list, and by comparing
 * device numbers while climbing a path's ancestors. Nothing is cached, so each call sees the
 * current state.
 */
#include "MountTablePrivate.h"

#include "PathsPrivate.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace ostrel::mounts {

using paths::normalized;

namespace {

// mountinfo escapes space, tab, newline and backslash as three octal digits.
std::string unescape(const std::string& field)
{
    std::string out;
    for (size_t index = 0; index < field.size(); ++index) {
        // Needs three characters after the backslash; anything else is copied as it stands. "\040"
        // is octal 40, which is 32, a space.
        if (field[index] == '\\' && index + 3 < field.size()) {
            auto digits = field.substr(index + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out.push_back(static_cast<char>(std::stoi(digits, nullptr, 8)));
                index += 3;
                continue;
            }
        }
        out.push_back(field[index]);
    }
    return out;
}

}

std::vector<MountEntry> readMountTable()
{
    constexpr size_t maximumMounts = 10000;
    std::vector<MountEntry> table;
    std::ifstream input("/proc/self/mountinfo");
    std::string line;
    while (table.size() < maximumMounts && std::getline(input, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (!(fields >> id >> parent >> device >> root >> mountPoint))
            continue;
        // The number of optional fields before the separator varies, so the type is found from " -
        // " rather than by counting fields.
        auto separator = line.find(" - ");
        if (separator == std::string::npos)
            continue;
        std::istringstream tail(line.substr(separator + 3));
        std::string type;
        tail >> type;
        table.push_back({ unescape(mountPoint), type });
    }
    return table;
}

bool isMounted(const std::filesystem::path& mountPoint)
{
    if (mountPoint == "/")
        return true;
    for (const auto& entry : readMountTable()) {
        // The search goes on past an autofs entry because the real file system can be listed at
        // the same path. Paths are compared as given, without normalizing.
        if (entry.mountPoint == mountPoint && entry.fileSystemType != "autofs")
            return true;
    }
    return false;
}

std::optional<std::filesystem::path> topFolderOf(const std::filesystem::path& path)
{
    auto current = normalized(path);
    struct stat status;
    while (::stat(current.c_str(), &status) != 0) {
        if (current == current.parent_path())
            return std::nullopt;
        current = current.parent_path();
    }
    // Saved now because the loop reuses `status` for each parent. For /mnt/usb/new with only
    // /mnt/usb existing, on its own device, the climb stops at /mnt and returns /mnt/usb.
    auto device = status.st_dev;
    while (current != current.parent_path()) {
        auto parent = current.parent_path();
        if (::stat(parent.c_str(), &status) != 0 || status.st_dev != device)
            break;
        current = parent;
    }
    return current;
}

}
