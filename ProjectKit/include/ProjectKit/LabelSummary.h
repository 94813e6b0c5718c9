/*
 * Carries a label as a comparable value and hashes it over the same four fields, so equal labels
 * have equal hashes and can serve as keys of unordered containers.
 */
#pragma once

#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <string>

namespace ostrel {

struct LabelSummary {
    Uuid id;
    std::string name;
    std::string tint;
    std::optional<std::string> icon;

    friend bool operator==(const LabelSummary&, const LabelSummary&) = default;
};

}

template<>
struct std::hash<ostrel::LabelSummary> {
    std::size_t operator()(const ostrel::LabelSummary& label) const noexcept
    {
        std::size_t value = std::hash<ostrel::Uuid>()(label.id);
        auto combine = [&](std::size_t next) { value ^= next + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2); };
        combine(std::hash<std::string>()(label.name));
        combine(std::hash<std::string>()(label.tint));
        /* Mixing in presence first separates no icon from an icon that is an empty string. */
        combine(label.icon ? 1 : 0);
        if (label.icon)
            combine(std::hash<std::string>()(*label.icon));
        return value;
    }
};
