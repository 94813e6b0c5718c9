#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace ostrel {

// A heading as a page or the script renderer reports it.
struct RenderedHeading {
    int level = 0;
    std::string text;
    std::string id;
    int line = 0;

    // The heading object of the pages: {"level", "text", "id", "line"}.
    nlohmann::json scriptValue() const { return { { "level", level }, { "text", text }, { "id", id }, { "line", line } }; }

    friend bool operator==(const RenderedHeading&, const RenderedHeading&) = default;
};

}
