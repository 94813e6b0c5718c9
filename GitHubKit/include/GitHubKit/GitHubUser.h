#pragma once

#include <string>

namespace ostrel {

// The account a token belongs to.
struct GitHubUser {
    std::string login;

    friend bool operator==(const GitHubUser&, const GitHubUser&) = default;
};

}
