#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The support service's answer to a new ticket: the reference the user quotes.
struct SupportReceipt {
    std::string reference;

    // Reads a JSON object with a text member "reference" (others are ignored); empty when the
    // body is anything else.
    static std::optional<SupportReceipt> decode(std::string_view json);

    friend bool operator==(const SupportReceipt&, const SupportReceipt&) = default;
};

}
