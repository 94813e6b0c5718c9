#pragma once

#include <PlatformKit/Uuid.h>
#include <ProjectKit/LabelSummary.h>
#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/TreeNode.h>

#include <optional>
#include <string>
#include <variant>

namespace ostrel {

// What a symbol is chosen for: a project, a label or a node of a project tree.
class IconTarget {
public:
    using Payload = std::variant<ProjectSummary, LabelSummary, TreeNode>;

    explicit IconTarget(Payload payload)
        : m_payload(std::move(payload))
    {
    }

    const Payload& payload() const { return m_payload; }
    const ProjectSummary* project() const { return std::get_if<ProjectSummary>(&m_payload); }
    const LabelSummary* label() const { return std::get_if<LabelSummary>(&m_payload); }
    const TreeNode* node() const { return std::get_if<TreeNode>(&m_payload); }

    // The identifier of the project, label or node.
    Uuid id() const;
    std::string name() const;
    // None: the target has no symbol of its own.
    std::optional<std::string> storedIcon() const;
    // "rectangle.stack", "tag", or by the node's kind "folder", "doc.text", "folder.badge.gearshape".
    std::string defaultSymbol() const;
    // The symbol of a node of the kind that has none of its own.
    static std::string defaultSymbol(TreeNode::Kind kind);
    // The name's suggestion for a project or label, else the default; a node never gets one.
    std::string automaticSymbol() const;

    friend bool operator==(const IconTarget&, const IconTarget&) = default;

private:
    Payload m_payload;
};

}
