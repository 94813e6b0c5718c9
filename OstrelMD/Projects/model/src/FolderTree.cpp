#include <Projects/FolderTree.h>

#include <AppModel/AppModel.h>
#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKit/SortKeys.h>
#include <PlatformKit/Text.h>

#include <algorithm>
#include <map>
#include <memory>

namespace ostrel {

namespace {

// The positions of `names` in the localized order of the names; equal names keep their order.
std::vector<std::size_t> sortedOrder(const std::vector<std::string_view>& names)
{
    auto keys = localizedStandardSortKeys(names);
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    return order;
}

// One folder while the tree is built; children are kept in the localized order of their names.
struct Node {
    struct Child {
        std::string key;
        std::unique_ptr<Node> node;
    };
    std::unordered_map<std::string, std::size_t> index;
    std::vector<Child> children;
    std::vector<const LibraryDocument*> files;

    Node& child(std::string_view key)
    {
        auto found = index.find(std::string(key));
        if (found != index.end())
            return *children[found->second].node;
        index.emplace(std::string(key), children.size());
        children.push_back({ std::string(key), std::make_unique<Node>() });
        return *children.back().node;
    }

    void sortChildren()
    {
        std::vector<std::string_view> names;
        names.reserve(children.size());
        for (const auto& child : children)
            names.push_back(child.key);
        auto order = sortedOrder(names);
        std::vector<Child> sorted;
        sorted.reserve(children.size());
        for (auto index : order)
            sorted.push_back(std::move(children[index]));
        children = std::move(sorted);
        for (auto& child : children)
            child.node->sortChildren();
    }
};

struct Builder {
    const std::string& home;
    std::unordered_map<Uuid, std::string>& paths;

    static std::pair<const Node*, std::string> collapsed(const Node* node, std::string path)
    {
        while (node->files.empty() && node->children.size() == 1) {
            path += "/" + node->children.front().key;
            node = node->children.front().node.get();
        }
        return { node, std::move(path) };
    }

    static std::vector<LibraryDocument> sortedFiles(const Node& node)
    {
        std::vector<LibraryDocument> files;
        files.reserve(node.files.size());
        if (node.files.size() < 2) {
            for (const auto* document : node.files)
                files.push_back(*document);
            return files;
        }
        std::vector<std::string_view> names;
        names.reserve(node.files.size());
        for (const auto* document : node.files)
            names.push_back(document->name);
        for (auto index : sortedOrder(names))
            files.push_back(*node.files[index]);
        return files;
    }

    FolderTree::Folder finish(const Node& node, std::string path, std::string name)
    {
        FolderTree::Folder folder;
        for (const auto& child : node.children)
            folder.folders.push_back(nested(child.key, *child.node, path));
        folder.files = sortedFiles(node);
        folder.id = FolderTree::folderID(path);
        paths[folder.id] = path;
        folder.count = static_cast<int>(folder.files.size());
        for (const auto& sub : folder.folders)
            folder.count += sub.count;
        folder.path = std::move(path);
        folder.name = std::move(name);
        return folder;
    }

    FolderTree::Folder topLevel(const Node& node, const std::string& path)
    {
        auto [end, full] = collapsed(&node, path);
        auto name = FolderTree::shortened(abbreviatedPath(full, home));
        return finish(*end, std::move(full), std::move(name));
    }

    FolderTree::Folder nested(const std::string& key, const Node& node, const std::string& parent)
    {
        std::string start = parent + "/" + key;
        auto [end, full] = collapsed(&node, start);
        // The parent is `parent` itself, or "/" when the folder lies at the top of the disk.
        std::size_t cut = parent.empty() ? 1 : parent.size() + 1;
        auto name = FolderTree::shortened(std::string_view(full).substr(std::min(cut, full.size())));
        return finish(*end, std::move(full), std::move(name));
    }
};

std::string_view folderOf(std::string_view path)
{
    auto slash = path.rfind('/');
    if (slash == 0 || slash == std::string_view::npos)
        return "/";
    return path.substr(0, slash);
}

}

FolderTree::FolderTree(const std::vector<LibraryDocument>& documents, const std::string& home)
{
    Node root;
    // Documents of one folder share its node: one lookup per folder path, not per component.
    std::unordered_map<std::string_view, Node*> folders;
    for (const auto& document : documents) {
        if (document.remote || !document.path || !document.path->starts_with('/'))
            continue;
        std::string_view folder = folderOf(*document.path);
        auto& node = folders[folder];
        if (!node) {
            node = &root;
            std::size_t start = 0;
            while (start < folder.size()) {
                auto end = folder.find('/', start);
                if (end == std::string_view::npos)
                    end = folder.size();
                if (end > start)
                    node = &node->child(folder.substr(start, end - start));
                start = end + 1;
            }
        }
        node->files.push_back(&document);
    }
    root.sortChildren();

    Builder builder { home, paths };
    auto [common, commonPath] = Builder::collapsed(&root, "");
    bool hidden = commonPath.empty() || commonPath == home || home.starts_with(commonPath + "/");
    if (!hidden) {
        roots.push_back(builder.topLevel(*common, commonPath));
        return;
    }
    for (const auto& child : common->children)
        roots.push_back(builder.topLevel(*child.node, commonPath + "/" + child.key));
    files = Builder::sortedFiles(*common);
    if (!files.empty()) {
        std::string path = commonPath.empty() ? "/" : commonPath;
        filesFolder = folderID(path);
        paths[*filesFolder] = path;
    }
}

Uuid FolderTree::folderID(std::string_view path)
{
    Sha256 hasher;
    hasher.update(std::string_view("ostrelmd-folder:"));
    hasher.update(path);
    auto digest = hasher.finish();
    std::array<std::uint8_t, 16> bytes {};
    std::copy_n(digest.begin(), 16, bytes.begin());
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x50);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::string FolderTree::shortened(std::string_view name)
{
    std::size_t slashes = std::count(name.begin(), name.end(), '/');
    if (slashes < 3)
        return std::string(name);
    auto first = name.substr(0, name.find('/'));
    auto last = name.substr(name.rfind('/') + 1);
    return std::string(first) + "/\u2026/" + std::string(last);
}

void FolderTree::install(AppModel& model)
{
    model.setFolderTreeBuilder([](AppModel& model) {
        AppModelLibrarySource source(model);
        LibraryQueries queries(source);
        auto tree = std::make_shared<FolderTree>(queries.documents(LibraryScope::home()), source.homeFolderPath());
        auto paths = tree->paths;
        return AppModel::FolderTreeBuild { std::move(tree), std::move(paths) };
    });
}

}
