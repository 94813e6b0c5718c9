/*
 * Gives projects, labels and tree nodes one common face for icon work, by visiting whichever value
 * the payload holds. A node's automatic symbol depends on its kind alone. For a project or a label
 * the catalogue is asked for a symbol that suits the name, and a fixed one stands in when it has
 * none.
 */
#include <Projects/IconTarget.h>

#include <Projects/IconCatalogue.h>

namespace ostrel {

Uuid IconTarget::id() const
{
    return std::visit([](const auto& value) { return value.id; }, m_payload);
}

std::string IconTarget::name() const
{
    if (auto* node = this->node())
        return node->displayTitle();
    if (auto* project = this->project())
        return project->name;
    // The payload is neither a node nor a project at this point, so label() is dereferenced
    // without a check.
    return label()->name;
}

std::optional<std::string> IconTarget::storedIcon() const
{
    return std::visit([](const auto& value) { return value.icon; }, m_payload);
}

std::string IconTarget::defaultSymbol() const
{
    if (project())
        return "rectangle.stack";
    if (label())
        return "tag";
    return defaultSymbol(node()->kind);
}

std::string IconTarget::defaultSymbol(TreeNode::Kind kind)
{
    switch (kind) {
    case TreeNode::Kind::group:
        return "folder";
    case TreeNode::Kind::filePointer:
        return "doc.text";
    case TreeNode::Kind::watchedFolder:
        return "folder.badge.gearshape";
    }
    // Reached only by a value outside the named kinds.
    return "folder";
}

std::string IconTarget::automaticSymbol() const
{
    if (node())
        return defaultSymbol();
    return IconCatalogue::suggestion(name()).value_or(defaultSymbol());
}

}
