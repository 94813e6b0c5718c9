#pragma once

#include <string_view>
#include <vector>

namespace ostrel::iconcatalogue {

struct RawEntry {
    std::string_view symbol;
    std::string_view keywords;
};

struct RawGroup {
    std::string_view title;
    std::vector<RawEntry> entries;
};

// The catalogue as constant text, in display order.
const std::vector<RawGroup>& rawGroups();

}
