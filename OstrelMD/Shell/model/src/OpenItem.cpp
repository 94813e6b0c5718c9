/*
 * Sorts addresses handed to the app into folders, files and others, and collects such addresses
 * from GIO's file arrays and list models. Batches are cut off at kMaxOpenItems in each of these
 * steps. An item has a path only when its address names an absolute local one; otherwise it keeps
 * just the address and the kind other.
 */
#include <Shell/OpenItem.h>

#include <gio/gio.h>

#include <algorithm>
#include <system_error>

namespace ostrel {

namespace {

// The local path of a "file:" address (percent-decoded), or empty for any other address and
// for a file address on another host.
std::filesystem::path localPath(const std::string& uri)
{
    // No path holds a NUL; the C calls below would read a shorter one.
    if (uri.find('\0') != std::string::npos)
        return {};
    if (!uri.empty() && uri.front() == '/')
        return uri;
    g_autofree char* scheme = g_uri_parse_scheme(uri.c_str());
    if (!scheme || g_ascii_strcasecmp(scheme, "file") != 0)
        return {};
    g_autofree char* host = nullptr;
    g_autofree char* path = g_filename_from_uri(uri.c_str(), &host, nullptr);
    if (!path || (host && *host && g_ascii_strcasecmp(host, "localhost") != 0))
        return {};
    return path;
}

}

OpenItem classifyOpenItem(std::string_view uri)
{
    OpenItem item { OpenItem::Kind::other, std::string(uri), {} };
    auto path = localPath(item.uri);
    if (path.empty() || !path.is_absolute())
        return item;
    // The error code keeps a missing or unreadable path from throwing; it then counts as a file.
    std::error_code error;
    item.kind = std::filesystem::is_directory(path, error) ? OpenItem::Kind::folder : OpenItem::Kind::file;
    item.path = std::move(path);
    return item;
}

std::vector<OpenItem> classifyOpenItems(std::span<const std::string> uris)
{
    std::vector<OpenItem> items;
    const auto count = std::min(uris.size(), kMaxOpenItems);
    items.reserve(count);
    for (std::size_t index = 0; index < count; ++index)
        items.push_back(classifyOpenItem(uris[index]));
    return items;
}

std::vector<std::string> openItemURIs(GFile* const* files, int count)
{
    std::vector<std::string> uris;
    // The limit counts the addresses kept, so null entries do not use it up.
    for (int index = 0; files && index < count && uris.size() < kMaxOpenItems; ++index) {
        if (!files[index])
            continue;
        g_autofree char* uri = g_file_get_uri(files[index]);
        uris.emplace_back(uri);
    }
    return uris;
}

std::vector<std::string> openItemURIs(GListModel* files)
{
    std::vector<std::string> uris;
    if (!files)
        return uris;
    const guint count = g_list_model_get_n_items(files);
    for (guint index = 0; index < count && uris.size() < kMaxOpenItems; ++index) {
        // The list model hands out a new reference, which g_autoptr drops on each pass, also when
        // the item is skipped.
        g_autoptr(GObject) item = G_OBJECT(g_list_model_get_item(files, index));
        if (!G_IS_FILE(item))
            continue;
        g_autofree char* uri = g_file_get_uri(G_FILE(item));
        uris.emplace_back(uri);
    }
    return uris;
}

}
