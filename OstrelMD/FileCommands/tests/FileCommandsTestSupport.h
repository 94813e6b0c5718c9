#pragma once

#include <PlatformKitTesting/TemporaryFolder.h>

#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ostrel::testing {

// The Word documents the conversion tests read (made by fixtures/make-fixtures).
std::filesystem::path fixture(const char* name);

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline ino_t inodeOf(const std::filesystem::path& path)
{
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return status.st_ino;
}

// A fresh folder on /dev/shm (tmpfs), removed afterwards; empty when /dev/shm is not writable.
class ShmFolder {
public:
    ShmFolder()
    {
        std::string pattern = "/dev/shm/ostrel-filecmds-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            m_path = std::filesystem::path(buffer.data());
    }
    ~ShmFolder()
    {
        if (m_path) {
            std::error_code error;
            std::filesystem::remove_all(*m_path, error);
        }
    }
    ShmFolder(const ShmFolder&) = delete;
    ShmFolder& operator=(const ShmFolder&) = delete;

    const std::optional<std::filesystem::path>& path() const { return m_path; }

private:
    std::optional<std::filesystem::path> m_path;
};

inline bool onDifferentFileSystems(const std::filesystem::path& first, const std::filesystem::path& second)
{
    struct stat one {}, two {};
    return ::stat(first.c_str(), &one) == 0 && ::stat(second.c_str(), &two) == 0 && one.st_dev != two.st_dev;
}

}
