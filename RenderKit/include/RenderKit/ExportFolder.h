#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace ostrel {

// A private temporary folder for export output: made with mkdtemp (mode 0700) under
// $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp, so that no other user can read what an export
// writes. Removed with everything in it when the object goes or remove() is called.
class ExportFolder {
public:
    // Throws std::filesystem::filesystem_error when the folder cannot be made.
    explicit ExportFolder(std::string_view prefix);
    ~ExportFolder();
    ExportFolder(ExportFolder&& other) noexcept;
    ExportFolder& operator=(ExportFolder&& other) noexcept;
    ExportFolder(const ExportFolder&) = delete;
    ExportFolder& operator=(const ExportFolder&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    // Removes the folder now; a failure is logged, never thrown. Safe to call twice.
    void remove();

    // Where new folders go: $XDG_RUNTIME_DIR when it names a folder, else $TMPDIR, else /tmp.
    static std::filesystem::path base();

private:
    std::filesystem::path m_path;
};

}
