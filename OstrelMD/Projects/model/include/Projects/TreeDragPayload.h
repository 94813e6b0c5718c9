#pragma once

#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The text a dragged tree row carries: "ostrelmd-node:" and the node's upper-case UUID.
struct TreeDragPayload {
    static constexpr std::string_view prefix = "ostrelmd-node:";

    static std::string payload(const Uuid& node);
    // The node named by a text; none for any other text.
    static std::optional<Uuid> node(std::string_view text);
    // The first text of a drop that names a node.
    static std::optional<Uuid> firstNode(const std::vector<std::string>& texts);
};

}
