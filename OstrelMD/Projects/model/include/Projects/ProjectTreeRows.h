#pragma once

#include <Projects/PointerRowModel.h>

#include <AppModel/AppModel.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What one level of a project tree shows: its nodes' rows, with file rows held back past 25
// (groups and watched folders always shown, in their places) and a More row for the rest.
struct ProjectTreeLevel {
    static constexpr std::size_t maximumFileRows = 25;

    // The nodes that get rows, in order, and how many file nodes were held back.
    struct Visible {
        std::vector<TreeNode> nodes;
        std::size_t heldBack = 0;
    };
    static Visible visibleChildren(const std::vector<TreeNode>& children);

    // A pointer's path as rows show it: owner/repo/path for a GitHub file, else its path.
    static std::optional<std::string> pathText(const AppModel& model, const std::optional<Uuid>& pointer);
    static bool isRemote(const AppModel& model, const std::optional<Uuid>& pointer);
    // The file rows of the visible nodes (by node id), with folder texts for repeated titles.
    static std::unordered_map<Uuid, PointerRowModel> fileRows(const AppModel& model, const std::vector<TreeNode>& nodes);
    // What choosing a file row selects: its pointer, else the node.
    static Uuid selectionTag(const TreeNode& node) { return node.kind == TreeNode::Kind::filePointer && node.pointerID ? *node.pointerID : node.id; }
    // The symbol a node shows: its own, else by kind.
    static std::string symbol(const TreeNode& node);
};

// The label of a watched-folder row and what it lists when opened.
struct WatchedFolderRow {
    std::string title;
    std::string symbol;
    // The number of listed files; none when the model has no listing for the folder.
    std::optional<std::size_t> listed;
    // Files of the folder that moved or went missing; none without notices.
    std::optional<std::int64_t> notices;
    std::optional<PointerState> state;

    static WatchedFolderRow of(const AppModel& model, const TreeNode& node);
    // "3 files"
    std::string listedAccessibleLabel() const;
    // "1 file moved or missing"
    std::string noticesAccessibleLabel() const;

    // The first 25 paths of the folder's listing, and how many more there are.
    struct Files {
        std::vector<std::string> shown;
        std::size_t more = 0;
        // True when the listing is empty: the row says so and asks for a scan.
        bool empty = true;
    };
    static Files files(const AppModel& model, const Uuid& folder);
};

// The row that stands for files not drawn: "1,209 more files".
struct MoreRow {
    static std::string text(std::size_t count);
    static constexpr const char* help = "Show every file in the middle panel";
};

}
