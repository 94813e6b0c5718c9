/*
 * Turns tree nodes and the model's loaded maps into display data for the project tree: capped
 * child lists, file rows, watched-folder rows and the text for files left out. These functions
 * read the model and change nothing in it. An entry absent from a map leaves the matching field at
 * its default, so a row can be built before its state or listing is known.
 */
#include <Projects/ProjectTreeRows.h>

#include <Projects/IconTarget.h>

#include <LibraryBrowser/RepeatedNames.h>

#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

namespace ostrel {

ProjectTreeLevel::Visible ProjectTreeLevel::visibleChildren(const std::vector<TreeNode>& children)
{
    Visible visible;
    std::size_t files = 0;
    for (const auto& node : children) {
        // The count rises only for file pointers, because && skips ++files for other kinds. Other
        // kinds are thus kept whatever the cap, and files past it are counted but not shown; with
        // a cap of 3, five files show three and hold back two.
        if (node.kind == TreeNode::Kind::filePointer && ++files > maximumFileRows)
            continue;
        visible.nodes.push_back(node);
    }
    visible.heldBack = files > maximumFileRows ? files - maximumFileRows : 0;
    return visible;
}

std::optional<std::string> ProjectTreeLevel::pathText(const AppModel& model, const std::optional<Uuid>& pointer)
{
    if (!pointer)
        return std::nullopt;
    // Remote entries win over local paths and read as owner/repo/path.
    if (auto remote = model.remoteFiles.get().find(*pointer); remote != model.remoteFiles.get().end())
        return remote->second.owner + "/" + remote->second.repo + "/" + remote->second.path;
    if (auto path = model.paths.get().find(*pointer); path != model.paths.get().end())
        return path->second;
    return std::nullopt;
}

bool ProjectTreeLevel::isRemote(const AppModel& model, const std::optional<Uuid>& pointer)
{
    return pointer && model.remoteFiles.get().contains(*pointer);
}

std::string ProjectTreeLevel::symbol(const TreeNode& node)
{
    return node.icon.value_or(IconTarget::defaultSymbol(node.kind));
}

std::unordered_map<Uuid, PointerRowModel> ProjectTreeLevel::fileRows(const AppModel& model, const std::vector<TreeNode>& nodes)
{
    std::unordered_map<Uuid, PointerRowModel> rows;
    std::vector<RepeatedNames::Item> items;
    for (const auto& node : nodes) {
        if (node.kind != TreeNode::Kind::filePointer)
            continue;
        PointerRowModel row;
        row.title = node.displayTitle();
        row.symbol = symbol(node);
        if (node.pointerID) {
            if (auto state = model.states.get().find(*node.pointerID); state != model.states.get().end())
                row.state = state->second;
        }
        row.path = pathText(model, node.pointerID);
        row.remote = isRemote(model, node.pointerID);
        items.push_back({ node.id, row.title, row.path });
        rows.emplace(node.id, std::move(row));
    }
    // Folder names need the whole list of items, so they are filled in after the loop. rows[id]
    // would create an empty row for an unknown id, so the ids must be those passed in.
    for (auto& [id, folder] : RepeatedNames::folders(items))
        rows[id].folder = folder;
    return rows;
}

WatchedFolderRow WatchedFolderRow::of(const AppModel& model, const TreeNode& node)
{
    WatchedFolderRow row;
    row.title = node.displayTitle();
    row.symbol = ProjectTreeLevel::symbol(node);
    if (!node.pointerID)
        return row;
    // listed stays unset when no listing is loaded, which differs from a loaded listing of zero.
    if (auto listing = model.listings.get().find(*node.pointerID); listing != model.listings.get().end())
        row.listed = listing->second.size();
    if (auto count = model.folderNoticeCounts.get().find(*node.pointerID); count != model.folderNoticeCounts.get().end())
        row.notices = count->second;
    if (auto state = model.states.get().find(*node.pointerID); state != model.states.get().end())
        row.state = state->second;
    return row;
}

std::string WatchedFolderRow::listedAccessibleLabel() const
{
    return std::to_string(listed.value_or(0)) + " files";
}

std::string WatchedFolderRow::noticesAccessibleLabel() const
{
    auto count = notices.value_or(0);
    return std::to_string(count) + (count == 1 ? " file" : " files") + " moved or missing";
}

WatchedFolderRow::Files WatchedFolderRow::files(const AppModel& model, const Uuid& folder)
{
    Files files;
    auto listing = model.listings.get().find(folder);
    if (listing == model.listings.get().end() || listing->second.empty())
        return files;
    files.empty = false;
    const auto& paths = listing->second;
    // The smaller size keeps the end iterator within paths; when the listing fits, more is 0.
    auto shown = std::min(paths.size(), ProjectTreeLevel::maximumFileRows);
    files.shown.assign(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(shown));
    files.more = paths.size() - shown;
    return files;
}

std::string MoreRow::text(std::size_t count)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(status));
    // The plain digits stay as the fallback if ICU gives no formatter; otherwise 1234 becomes
    // "1,234" in a US English locale.
    std::string number = std::to_string(count);
    if (U_SUCCESS(status) && format) {
        icu::UnicodeString text;
        format->format(static_cast<int64_t>(count), text);
        number.clear();
        text.toUTF8String(number);
    }
    return number + " more " + (count == 1 ? "file" : "files");
}

}
