#pragma once

#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// Short folder lines that tell apart documents sharing a name: as few trailing folders as
// make each one differ from the others of its name.
namespace RepeatedNames {

struct Item {
    Uuid id;
    std::string name;
    std::optional<std::string> path;
};

// Only items whose name another item shares (case counts), and that have a folder, get a line.
std::unordered_map<Uuid, std::string> folders(const std::vector<Item>& items);

// "a/b" for fewer than three components; "first/…/last" otherwise.
std::string joinedFolders(const std::vector<std::string>& components);

}

}
