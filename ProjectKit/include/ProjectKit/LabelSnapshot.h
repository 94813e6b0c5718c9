#pragma once

#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A deleted label with the documents it was on, given back to restore it.
struct LabelSnapshot {
    Uuid id;
    std::string name;
    std::string tint;
    double sortKey = 0;
    std::optional<std::string> icon;
    std::vector<Uuid> pointers;
};

}
