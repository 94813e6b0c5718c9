#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel::testing {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / name; }

    // Writes `contents` to `relativePath`, creating the folders above it. Returns the full path.
    std::filesystem::path write(std::string_view relativePath, std::string_view contents) const;

private:
    std::filesystem::path m_path;
};

// The whole of a file's bytes; empty where it cannot be read.
std::string contentsOf(const std::filesystem::path& file);

}
