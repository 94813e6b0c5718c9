/*
 * Turns node kinds into raw strings and back, and picks the title shown for a node.
 */
#include <ProjectKit/TreeNode.h>

#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

std::string_view TreeNode::rawValue(Kind kind)
{
    switch (kind) {
    case Kind::group: return "group";
    case Kind::filePointer: return "filePointer";
    case Kind::watchedFolder: return "watchedFolder";
    }
    return "group";
}

std::optional<TreeNode::Kind> TreeNode::kindFromRawValue(std::string_view raw)
{
    // Matching goes through rawValue, so a kind added there must join this list too, or its string
    // gives nullopt.
    for (auto kind : { Kind::group, Kind::filePointer, Kind::watchedFolder }) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

std::string TreeNode::displayTitle() const
{
    if (title)
        return *title;
    if (fileName)
        return fileDisplayText(*fileName);
    return kind == Kind::group ? "Group" : "File";
}

}
