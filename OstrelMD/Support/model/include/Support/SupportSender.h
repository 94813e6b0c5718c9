#pragma once

#include <SupportKit/SupportPass.h>

#include <optional>
#include <string>

namespace ostrel {

// Who sends a ticket. The empty sender has no bearer and must confirm an address first.
struct SupportSender {
    // Where the bearer comes from.
    enum class Proof { pass };

    std::optional<std::string> bearer;
    // The confirmed reply address.
    std::optional<std::string> email;
    std::optional<Proof> proof;

    // The sender a pass gives: its token as bearer, its address.
    static SupportSender fromPass(const SupportPass& pass);
    // The sender of a stored pass (its JSON text) that still works at `now`; the empty sender
    // when there is no text, it does not decode, or the pass has expired.
    static SupportSender fromStoredPass(const std::optional<std::string>& stored, SupportPass::Date now);

    friend bool operator==(const SupportSender&, const SupportSender&) = default;
};

}
