/*
 * Answers which documents belong to a scope, which scope a selected id stands for, and what a
 * scope is called. Project and group scopes go through Walk, which descends the tree of nodes and
 * hands each file to a DocumentCollector, while home walks all projects and then adds recent
 * files. Folder and label scopes are cut out of the home list, so they cost as much as home does.
 * The walk carries a stack of titles that becomes each row's place text. Free functions at the end
 * give the values used for sorting.
 */
#include <LibraryBrowser/LibraryQueries.h>

#include <LibraryBrowser/DocumentCollector.h>

#include <PlatformKit/FileDisplayText.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace ostrel {

namespace {

const char* const placeSeparator = " \u203A ";

std::string joined(const std::vector<std::string>& titles)
{
    std::string text;
    for (const auto& title : titles) {
        if (!text.empty())
            text += placeSeparator;
        text += title;
    }
    return text;
}

// The last '/' of `path`, or npos; memrchr rather than a byte loop, as Home asks this of every
// document.
std::size_t lastSlash(std::string_view path)
{
    // An empty view may hold a null pointer, which memrchr must not be given.
    const void* found = path.empty() ? nullptr : ::memrchr(path.data(), '/', path.size());
    return found ? static_cast<std::size_t>(static_cast<const char*>(found) - path.data()) : std::string_view::npos;
}

// The name of the folder holding the file: "Notes" for /Users/a/Notes/x.md.
std::string parentName(std::string_view path)
{
    auto slash = lastSlash(path);
    if (slash == std::string_view::npos)
        return {};
    path = path.substr(0, slash);
    // Repeated slashes are dropped, so "Notes//x.md" still gives "Notes".
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    // Without a slash left, lastSlash() returns npos and adding 1 wraps to 0, so the whole rest is
    // the name: "a/x.md" gives "a", and "/x.md" gives an empty name.
    return fileDisplayText(path.substr(lastSlash(path) + 1));
}

std::string repositoryText(const RepoFile& file)
{
    return file.owner + "/" + file.repo;
}

class Walk {
public:
    Walk(LibrarySource& source, DocumentCollector& collector)
        : m_source(source)
        , m_collector(collector)
    {
    }

    // Walks one level and recurses into its groups. titles holds the names from the scope down to
    // this level; each push is undone after its branch, so siblings start from the same stack.
    // Only groups go deeper, as a watched folder's files come from its listing.
    void tree(const std::optional<Uuid>& parent, const Uuid& project, std::vector<std::string>& titles, int depth = 0)
    {
        // A cycle in a damaged store must not recurse forever.
        if (depth > 256)
            return;
        // The files of one level share their place.
        std::string place = joined(titles);
        std::vector<TreeNode> copied;
        // The cached list is used in place when there is one; otherwise the copy in this frame
        // keeps the nodes alive during the recursion.
        const std::vector<TreeNode>* children = m_source.cachedChildren(parent, project);
        if (!children) {
            copied = m_source.children(parent, project);
            children = &copied;
        }
        // Nested levels look up theirs after this level's and drop them before returning.
        const std::size_t levelStart = m_levelPaths.size();
        // Each level owns a stretch of m_levelPaths. With three pointers at the top it fills 0 to
        // 2, a nested group starts at 3, and shrinking back to 3 leaves the outer entries intact.
        // Positions are kept as indexes because a nested level may make the vector reallocate.
        std::size_t pointerRow = levelStart;
        lookUpPaths(*children);
        for (const auto& child : *children) {
            switch (child.kind) {
            case TreeNode::Kind::group:
                titles.push_back(child.displayTitle());
                tree(child.id, project, titles, depth + 1);
                titles.pop_back();
                break;
            case TreeNode::Kind::watchedFolder:
                titles.push_back(child.displayTitle());
                folderFiles(child, titles);
                titles.pop_back();
                break;
            case TreeNode::Kind::filePointer:
                if (child.pointerID)
                    filePointer(child, *child.pointerID, place, m_levelPaths[pointerRow++]);
                break;
            }
        }
        m_levelPaths.resize(levelStart);
    }

    // Lists the files of a watched folder as relative paths joined to the folder's own path. A
    // node without a pointer, a known path or a listing adds no rows.
    void folderFiles(const TreeNode& node, const std::vector<std::string>& titles)
    {
        if (!node.pointerID)
            return;
        auto folder = m_source.paths().find(*node.pointerID);
        if (folder == m_source.paths().end())
            return;
        auto listing = m_source.listings().find(*node.pointerID);
        if (listing == m_source.listings().end())
            return;
        std::string place = joined(titles);
        for (const auto& relative : listing->second) {
            LibraryDocument& document = m_collector.fresh();
            // The target keeps the folder's pointer and the relative path, because such a file
            // need not have a pointer of its own.
            document.target = LibraryDocument::Target::folderFile(*node.pointerID, relative);
            std::string path = (std::filesystem::path(folder->second) / relative).string();
            document.name = fileDisplayText(std::filesystem::path(relative).filename().string());
            document.place = place;
            document.location = parentName(path);
            document.openedAt = m_collector.openedAt(path);
            document.path = std::move(path);
            m_collector.keep();
        }
    }

private:
    // The paths of a level's file pointers, looked up in one tight loop before its rows are
    // built: the lookups are independent, so their cache misses overlap instead of queueing
    // behind each row's string copies.
    void lookUpPaths(const std::vector<TreeNode>& children)
    {
        const auto& paths = m_source.paths();
        for (const auto& child : children) {
            // This test has to match the one in tree(), which takes one entry per file pointer in
            // the same order. A pointer without a path therefore still gets a null entry.
            if (child.kind != TreeNode::Kind::filePointer || !child.pointerID)
                continue;
            auto found = paths.find(*child.pointerID);
            const std::string* path = found == paths.end() ? nullptr : &found->second;
            if (path)
                __builtin_prefetch(path->data());
            if (child.title)
                __builtin_prefetch(child.title->data());
            m_levelPaths.push_back(path);
        }
    }

    // Builds the row for one pointer. A remote file takes precedence over a local path and shows
    // its repository as location; with neither, the row is still listed by its title.
    void filePointer(const TreeNode& node, const Uuid& pointer, const std::string& place, const std::string* path)
    {
        LibraryDocument& document = m_collector.fresh();
        document.target = LibraryDocument::Target::pointer(pointer);
        document.name = node.displayTitle();
        document.place = place;
        // Most libraries hold no GitHub files and few pointers with a state: an empty map is
        // not searched.
        const auto& remoteFiles = m_source.remoteFiles();
        const auto& states = m_source.states();
        if (auto remote = remoteFiles.empty() ? remoteFiles.end() : remoteFiles.find(pointer); remote != remoteFiles.end()) {
            document.location = repositoryText(remote->second);
            document.remote = true;
        } else if (path) {
            document.path = *path;
            document.location = parentName(*path);
        }
        if (auto state = states.empty() ? states.end() : states.find(pointer); state != states.end())
            document.state = state->second;
        document.openedAt = m_collector.openedAt(pointer);
        m_collector.keep();
    }

    LibrarySource& m_source;
    DocumentCollector& m_collector;
    std::vector<const std::string*> m_levelPaths;
};

// Builds a row from the recent list alone. A state recorded in the source wins, and the recent
// entry's own missing mark counts only when there is none.
void fillRecentDocument(LibraryDocument& document, const RecentFile& recent, const LibrarySource& source)
{
    document.target = LibraryDocument::Target::pointer(recent.pointerID);
    document.name = recent.displayName;
    document.place = "Recent";
    document.openedAt = recent.openedAt;
    if (recent.remote) {
        document.location = repositoryText(*recent.remote);
        document.remote = true;
    } else {
        document.location = parentName(recent.path);
        document.path = recent.path;
    }
    if (auto state = source.states().find(recent.pointerID); state != source.states().end())
        document.state = state->second;
    else if (recent.state == RecentFile::State::missing)
        document.state = PointerState::missing;
}

}

// Collects a scope's documents. Project and group walks start with no titles, so a file directly
// inside has an empty place and one in a subgroup shows just the names below the scope.
std::vector<LibraryDocument> LibraryQueries::documents(const LibraryScope& scope) const
{
    DocumentCollector collector(m_source.recents());
    // An estimate to avoid regrowth; files that come from folder listings are not counted in it.
    if (scope.kind == LibraryScope::Kind::home)
        collector.reserve(m_source.paths().size() + m_source.remoteFiles().size() + m_source.recents().size());
    Walk walk(m_source, collector);
    std::vector<std::string> titles;
    switch (scope.kind) {
    case LibraryScope::Kind::project:
        walk.tree(std::nullopt, scope.id, titles);
        break;
    case LibraryScope::Kind::group:
        walk.tree(scope.id, scope.project, titles);
        break;
    case LibraryScope::Kind::watchedFolder:
        if (auto found = node(scope.id))
            walk.folderFiles(*found, titles);
        break;
    case LibraryScope::Kind::home:
        for (const auto& project : m_source.projects()) {
            // At home the project's name opens the place, so a file in group Drafts of project
            // Work reads "Work › Drafts", while in the project's own scope it reads "Drafts".
            titles.assign(1, project.name);
            walk.tree(std::nullopt, project.id, titles);
        }
        for (const auto& recent : m_source.recents()) {
            // A recent already listed adds nothing: its date is on the row and "Recent" is no
            // place to join, so its row is not even built.
            if (collector.holds(LibraryDocument::Target::pointer(recent.pointerID), recent.remote ? nullptr : &recent.path))
                continue;
            fillRecentDocument(collector.fresh(), recent, m_source);
            collector.keep();
        }
        break;
    case LibraryScope::Kind::folder: {
        // The slash at the end keeps "/a/Notes" from also matching "/a/Notes2/x.md". The root is
        // its own prefix, since "//" would match no ordinary path. Documents without a path, such
        // as remote ones, are dropped.
        std::string prefix = scope.path == "/" ? "/" : scope.path + "/";
        auto all = documents(LibraryScope::home());
        std::erase_if(all, [&](const LibraryDocument& document) { return !document.path || !document.path->starts_with(prefix); });
        return all;
    }
    case LibraryScope::Kind::label:
        // The inner call lists home and the outer overload keeps the documents that carry this one
        // label.
        return documents(documents(LibraryScope::home()), { scope.id });
    }
    return collector.takeDocuments();
}

// Tries the plain lists of projects and labels and the chosen folder before node(), which may walk
// all the trees. No selection means home, and an id that belongs to nothing gives an empty result.
std::optional<LibraryScope> LibraryQueries::scope(const std::optional<Uuid>& selection) const
{
    if (!selection || *selection == LibraryScope::homeID())
        return LibraryScope::home();
    const Uuid& id = *selection;
    for (const auto& project : m_source.projects()) {
        if (project.id == id)
            return LibraryScope::forProject(id);
    }
    for (const auto& label : m_source.labels()) {
        if (label.id == id)
            return LibraryScope::label(id);
    }
    if (auto path = m_source.chosenFolderPath(id))
        return LibraryScope::folder(*path);
    auto found = node(id);
    if (!found)
        return std::nullopt;
    switch (found->kind) {
    case TreeNode::Kind::group:
        return LibraryScope::group(found->id, found->projectID);
    case TreeNode::Kind::watchedFolder:
        return LibraryScope::watchedFolder(found->id, found->projectID);
    // A single file is no scope, so a file pointer ends in the empty result.
    case TreeNode::Kind::filePointer:
        break;
    }
    return std::nullopt;
}

// Searches the projects one after another, with a stack of groups still to visit instead of
// recursion. An empty parent stands for the project's top level. The first node with the id is
// returned, whatever its kind.
std::optional<TreeNode> LibraryQueries::node(const Uuid& id) const
{
    for (const auto& project : m_source.projects()) {
        std::vector<std::optional<Uuid>> parents { std::nullopt };
        std::set<Uuid> seen;
        while (!parents.empty()) {
            auto parent = parents.back();
            parents.pop_back();
            for (auto& child : m_source.children(parent, project.id)) {
                if (child.id == id)
                    return std::move(child);
                // Each group is searched once, even in a store whose tree loops.
                if (child.kind == TreeNode::Kind::group && seen.insert(child.id).second)
                    parents.push_back(child.id);
            }
        }
    }
    return std::nullopt;
}

// Names a scope for display. An id that is no longer found gets a general word such as "Project",
// so the title is not left blank.
std::string LibraryQueries::title(const LibraryScope& scope) const
{
    switch (scope.kind) {
    case LibraryScope::Kind::home:
        return "Home";
    case LibraryScope::Kind::project:
        for (const auto& project : m_source.projects()) {
            if (project.id == scope.id)
                return project.name;
        }
        return "Project";
    case LibraryScope::Kind::label:
        for (const auto& label : m_source.labels()) {
            if (label.id == scope.id)
                return label.name;
        }
        return "Label";
    case LibraryScope::Kind::group:
    case LibraryScope::Kind::watchedFolder:
        if (auto found = node(scope.id))
            return found->displayTitle();
        return "Folder";
    case LibraryScope::Kind::folder:
        return abbreviatedPath(scope.path, m_source.homeFolderPath());
    }
    return {};
}

// Keeps the documents that carry all the given labels, in their order; no labels means no
// restriction.
std::vector<LibraryDocument> LibraryQueries::documents(const std::vector<LibraryDocument>& documents, const std::set<Uuid>& labels) const
{
    if (labels.empty())
        return documents;
    std::vector<LibraryDocument> kept;
    for (const auto& document : documents) {
        auto id = pointer(document);
        if (!id)
            continue;
        auto carried = m_source.libraryLabels(*id);
        // Both ranges have to be sorted alike for std::includes, which the set ensures for the
        // wanted labels and libraryLabels() has to ensure for the carried ones.
        if (std::includes(carried.begin(), carried.end(), labels.begin(), labels.end()))
            kept.push_back(document);
    }
    return kept;
}

// A file listed through a watched folder has no pointer in its target, so the source is asked by
// path. Without a path there is nothing to ask by, and the result is empty.
std::optional<Uuid> LibraryQueries::pointer(const LibraryDocument& document) const
{
    if (document.target.kind == LibraryDocument::Target::Kind::pointer)
        return document.target.id;
    if (!document.path)
        return std::nullopt;
    return m_source.pointerAtPath(*document.path);
}

// Documents never opened get the earliest date, which puts them last when the newest come first
// and first in ascending order.
LibraryDate sortDate(const LibraryDocument& document)
{
    return document.openedAt.value_or(LibraryDate::min());
}

// Gives the full parent folder, shortened against home, where location holds only the folder's own
// name. Remote documents and those without a path fall back to location.
std::string folderText(const LibraryDocument& document, const std::string& home)
{
    if (!document.path || document.remote)
        return document.location;
    return abbreviatedPath(std::filesystem::path(*document.path).parent_path().string(), home);
}

}
