#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The application's own read-only resources (help pages, release notes, licence texts), found
// by a relative path such as "Pages/reading.md". The program reads them from its GResource;
// tests give a folder on disk.
class ResourceBundle {
public:
    // Files larger than this are treated as missing.
    static constexpr std::size_t maximumFileBytes = 4 * 1024 * 1024;

    virtual ~ResourceBundle() = default;
    // The file's bytes; empty when there is no such file or it cannot be read.
    virtual std::optional<std::string> data(std::string_view relativePath) const = 0;
    // The names of the files directly in `folder` ending in "." + `extension`, unordered.
    virtual std::vector<std::string> files(std::string_view folder, std::string_view extension) const = 0;
    // A path on disk for the file when it has one (images beside a page resolve against it).
    virtual std::optional<std::filesystem::path> filePath(std::string_view relativePath) const = 0;

    // data() when it is valid UTF-8; empty otherwise.
    std::optional<std::string> text(std::string_view relativePath) const;
};

// Resources under a GResource path ("/org/ostrelmd/OstrelMD"); they have no path on disk.
class GResourceBundle final : public ResourceBundle {
public:
    explicit GResourceBundle(std::string basePath);

    std::optional<std::string> data(std::string_view relativePath) const override;
    std::vector<std::string> files(std::string_view folder, std::string_view extension) const override;
    std::optional<std::filesystem::path> filePath(std::string_view) const override { return std::nullopt; }

private:
    std::string resourcePath(std::string_view relativePath) const;

    std::string m_basePath;
};

// Resources in a folder on disk. Paths that leave the folder are treated as missing.
class FolderBundle final : public ResourceBundle {
public:
    explicit FolderBundle(std::filesystem::path folder);

    std::optional<std::string> data(std::string_view relativePath) const override;
    std::vector<std::string> files(std::string_view folder, std::string_view extension) const override;
    std::optional<std::filesystem::path> filePath(std::string_view relativePath) const override;

private:
    std::filesystem::path m_folder;
};

// The application's resources as compiled into the program.
const ResourceBundle& applicationBundle();

}
