#pragma once

#include <PlatformKit/Clock.h>

#include <optional>
#include <string>

namespace ostrel {

// A repository as listed and as the account remembers it.
struct Repo {
    std::string owner;
    std::string name;
    bool isPrivate = false;
    std::string defaultBranch;
    std::optional<std::string> description;
    std::optional<Date> pushedAt;

    // "owner/name" as typed, no case folding or escaping.
    std::string fullName() const { return owner + "/" + name; }
    // Equal to `fullName()`: two listings of one repository share it even when they differ.
    std::string id() const { return fullName(); }

    friend bool operator==(const Repo&, const Repo&) = default;
};

}
