#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ostrel {

// One ticket as the contact-support model hands it to the ticket client.
struct SupportRequest {
    // The longest subject and composed body the model lets the user send, in user-perceived
    // characters. The client does not enforce them.
    static constexpr std::size_t subjectLimit = 200;
    static constexpr std::size_t bodyLimit = 8000;

    std::string subject;
    std::string product;
    std::string body;
    // The reply address, when the request carries one.
    std::optional<std::string> email;

    friend bool operator==(const SupportRequest&, const SupportRequest&) = default;
};

}
