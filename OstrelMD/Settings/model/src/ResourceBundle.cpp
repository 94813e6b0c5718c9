/*
 * Reads bundled files by relative path, either from resources compiled into the program or from a
 * folder on disk. Both kinds refuse paths that could leave their root and files above a shared
 * size limit, and report failure as no value or an empty list. text() sits on top of data() and
 * adds a UTF-8 check, so its callers can hand the result to functions that need valid text.
 */
#include <Settings/ResourceBundle.h>

#include <gio/gio.h>
#include <glib.h>

#include <fstream>
#include <system_error>

namespace ostrel {

namespace {

// Compares whole path components, so "a..b" passes while "a/../b" is refused even though it would
// stay inside.
bool escapes(std::string_view relativePath)
{
    std::filesystem::path path { std::string(relativePath) };
    if (path.is_absolute())
        return true;
    for (const auto& part : path) {
        if (part == "..")
            return true;
    }
    return false;
}

// Demands at least one character before the dot: "a.md" passes, ".md" does not.
bool hasExtension(std::string_view name, std::string_view extension)
{
    return name.size() > extension.size() + 1 && name.ends_with(extension)
        && name[name.size() - extension.size() - 1] == '.';
}

}

std::optional<std::string> ResourceBundle::text(std::string_view relativePath) const
{
    auto bytes = data(relativePath);
    if (!bytes || !g_utf8_validate(bytes->data(), static_cast<gssize>(bytes->size()), nullptr))
        return std::nullopt;
    return bytes;
}

GResourceBundle::GResourceBundle(std::string basePath)
    : m_basePath(std::move(basePath))
{
}

std::string GResourceBundle::resourcePath(std::string_view relativePath) const
{
    return m_basePath + "/" + std::string(relativePath);
}

std::optional<std::string> GResourceBundle::data(std::string_view relativePath) const
{
    if (escapes(relativePath))
        return std::nullopt;
    GBytes* bytes = g_resources_lookup_data(resourcePath(relativePath).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes)
        return std::nullopt;
    gsize size = 0;
    const auto* start = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::optional<std::string> result;
    // The bytes are copied because the reference is dropped below. The pointer can be null for an
    // empty resource, hence the "" in its place.
    if (size <= maximumFileBytes)
        result = std::string(start ? start : "", size);
    g_bytes_unref(bytes);
    return result;
}

std::vector<std::string> GResourceBundle::files(std::string_view folder, std::string_view extension) const
{
    std::vector<std::string> names;
    if (escapes(folder))
        return names;
    char** children = g_resources_enumerate_children(resourcePath(folder).c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!children)
        return names;
    for (char** child = children; *child; ++child) {
        std::string_view name(*child);
        // GLib marks a subfolder by a trailing slash on its name.
        if (!name.ends_with('/') && hasExtension(name, extension))
            names.emplace_back(name);
    }
    g_strfreev(children);
    return names;
}

FolderBundle::FolderBundle(std::filesystem::path folder)
    : m_folder(std::move(folder))
{
}

std::optional<std::filesystem::path> FolderBundle::filePath(std::string_view relativePath) const
{
    if (escapes(relativePath))
        return std::nullopt;
    auto path = m_folder / std::string(relativePath);
    // The error_code overload makes a missing or unreadable path come back as false instead of an
    // exception.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    return path;
}

std::optional<std::string> FolderBundle::data(std::string_view relativePath) const
{
    auto path = filePath(relativePath);
    if (!path)
        return std::nullopt;
    std::error_code error;
    auto size = std::filesystem::file_size(*path, error);
    // Checked before the buffer is allocated, so an oversized file costs no memory.
    if (error || size > maximumFileBytes)
        return std::nullopt;
    std::ifstream stream(*path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string bytes(size, '\0');
    stream.read(bytes.data(), static_cast<std::streamsize>(size));
    // A short read, for instance when the file shrank after its size was taken, is rejected rather
    // than padded with zero bytes.
    if (stream.gcount() != static_cast<std::streamsize>(size))
        return std::nullopt;
    return bytes;
}

// Returns bare file names from the folder itself, without going into subfolders. Directory
// iteration has no set order, so callers that need one must sort or compare.
std::vector<std::string> FolderBundle::files(std::string_view folder, std::string_view extension) const
{
    std::vector<std::string> names;
    if (escapes(folder))
        return names;
    std::error_code error;
    std::filesystem::directory_iterator entries(m_folder / std::string(folder), error);
    if (error)
        return names;
    for (const auto& entry : entries) {
        auto name = entry.path().filename().string();
        if (entry.is_regular_file(error) && hasExtension(name, extension))
            names.push_back(std::move(name));
    }
    return names;
}

const ResourceBundle& applicationBundle()
{
    // Built on the first call and kept until the program ends, so the reference may be held.
    static const GResourceBundle bundle("/org/ostrelmd/OstrelMD");
    return bundle;
}

}
