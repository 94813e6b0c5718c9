#pragma once

#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>

namespace ostrel {

// One label as shown on a document: a library label, or a tag of its front matter.
struct ShownLabel {
    std::string name;
    // The raw name of a TintChoice; none for a tag that names no label.
    std::optional<std::string> tint;
    bool fromFile = false;
    // The label the entry stands for; none for a tag that names no label.
    std::optional<Uuid> labelID;

    // "label:" or "file:" followed by the lower-cased name.
    std::string id() const;

    friend bool operator==(const ShownLabel&, const ShownLabel&) = default;
};

}
