/*
 * Builds the folder tree on demand and finds the path behind a folder's id. The tree comes from an
 * injected builder and is reused until a revision changes; each build also adds its paths to
 * folderPaths. Lookups try that map first and then the chosen folders kept in the settings, which
 * rememberChosenFolder writes from the same map.
 */
#include <AppModel/AppModel.h>

#include <PlatformKit/PercentEncoding.h>

#include <string_view>

namespace ostrel {

namespace {

// Chosen folders are kept as "<folder id>=<path>" entries; the id has a fixed length, so a
// path may hold any character. Settings hold only text: a path that is not UTF-8 is kept as
// "<folder id>%<path, percent-encoded byte by byte>", so that it comes back as the same bytes.
constexpr std::string_view kChosenFoldersKey = "library.folders.chosen";
constexpr std::size_t kChosenFoldersLimit = 20;
constexpr std::size_t kUuidTextLength = 36;

// Only control bytes, bytes from 0x80 up and "%" itself are escaped: 0xE9 becomes "%E9" and "%"
// becomes "%25". The unsigned byte keeps the comparisons and the shift right for high values.
std::string chosenEntry(const Uuid& folder, const std::string& path)
{
    if (isValidUTF8(path))
        return folder.toString() + "=" + path;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string entry = folder.toString() + "%";
    for (unsigned char byte : path) {
        if (byte >= 0x80 || byte < 0x20 || byte == '%') {
            entry += '%';
            entry += digits[byte >> 4];
            entry += digits[byte & 0xF];
        } else
            entry += static_cast<char>(byte);
    }
    return entry;
}

std::optional<std::pair<Uuid, std::string>> parseChosen(const std::string& entry)
{
    // The separator sits at index 36, so the size test must come first; an entry of exactly 37
    // characters gives an empty path.
    if (entry.size() <= kUuidTextLength || (entry[kUuidTextLength] != '=' && entry[kUuidTextLength] != '%'))
        return std::nullopt;
    auto id = Uuid::fromString(entry.substr(0, kUuidTextLength));
    if (!id)
        return std::nullopt;
    std::string path = entry.substr(kUuidTextLength + 1);
    if (entry[kUuidTextLength] == '=')
        return std::pair(*id, std::move(path));
    auto bytes = percentDecodedBytes(path);
    if (!bytes)
        return std::nullopt;
    return std::pair(*id, std::move(*bytes));
}

}

void AppModel::setFolderTreeBuilder(FolderTreeBuilder builder)
{
    m_folderTreeBuilder = std::move(builder);
    // The cache key holds revisions only, so it could not tell a tree of the previous builder from
    // a new one.
    m_folderTreeCache.reset();
}

std::shared_ptr<const FolderTree> AppModel::currentFolderTree()
{
    if (!m_folderTreeBuilder)
        return nullptr;
    // Read before the build, so a revision raised while building makes the next call build again.
    std::vector<std::int64_t> key { treeRevision.get(), foldersRevision };
    if (m_folderTreeCache && m_folderTreeCache->first == key)
        return m_folderTreeCache->second;
    auto built = m_folderTreeBuilder(*this);
    m_folderTreeCache.emplace(std::move(key), built.tree);
    for (auto& [id, path] : built.paths)
        folderPaths.insert_or_assign(id, std::move(path));
    return built.tree;
}

std::optional<std::string> AppModel::chosenFolderPath(const Uuid& folder) const
{
    if (auto known = folderPaths.find(folder); known != folderPaths.end())
        return known->second;
    for (const auto& entry : m_services.settings.stringListValue(kChosenFoldersKey)) {
        auto chosen = parseChosen(entry);
        if (chosen && chosen->first == folder)
            return chosen->second;
    }
    return std::nullopt;
}

void AppModel::rememberChosenFolder(const Uuid& folder)
{
    auto known = folderPaths.find(folder);
    if (known == folderPaths.end())
        return;
    std::vector<std::string> kept;
    bool replaced = false;
    const std::string entry = chosenEntry(folder, known->second);
    for (const auto& stored : m_services.settings.stringListValue(kChosenFoldersKey)) {
        auto chosen = parseChosen(stored);
        if (!chosen)
            continue;
        // The first entry of this folder is replaced where it stands, and later duplicates are
        // dropped.
        if (chosen->first == folder) {
            if (!replaced)
                kept.push_back(entry);
            replaced = true;
            continue;
        }
        kept.push_back(stored);
    }
    if (!replaced)
        kept.push_back(entry);
    // The list starts over rather than losing its oldest entry: 20 stored folders and a new one
    // make 21, and only the new one is kept.
    if (kept.size() > kChosenFoldersLimit)
        kept = { entry };
    m_services.settings.setStringList(kChosenFoldersKey, kept);
}

}
