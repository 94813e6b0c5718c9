/*
 * Carries a tree node's id through a drag as prefixed text. Text without the prefix is turned down
 * before any parsing, and `firstNode` passes over such entries until one yields an id.
 */
#include <Projects/TreeDragPayload.h>

namespace ostrel {

std::string TreeDragPayload::payload(const Uuid& node)
{
    return std::string(prefix) + node.toString();
}

std::optional<Uuid> TreeDragPayload::node(std::string_view text)
{
    if (!text.starts_with(prefix))
        return std::nullopt;
    return Uuid::fromString(text.substr(prefix.size()));
}

std::optional<Uuid> TreeDragPayload::firstNode(const std::vector<std::string>& texts)
{
    for (const auto& text : texts) {
        if (auto id = node(text))
            return id;
    }
    return std::nullopt;
}

}
