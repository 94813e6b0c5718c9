#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The proof that the user owns a reply address: the token tickets carry as their bearer, the
// confirmed address, and the moment from which the pass no longer works.
struct SupportPass {
    using Date = std::chrono::system_clock::time_point;

    std::string pass;
    std::string email;
    Date expiresAt;

    // True while `moment` lies strictly before the expiry.
    bool works(Date moment) const { return expiresAt > moment; }

    // The JSON object {"pass", "email", "expiresAt"}, the date as an internet date-time in UTC
    // without fractions ("2026-01-31T12:00:00Z"). The same form is read back by decode().
    std::string encode() const;
    // Reads such an object: all three members required, texts, the date in the strict form of
    // parseInternetDate(). Empty for anything else.
    static std::optional<SupportPass> decode(std::string_view json);

    friend bool operator==(const SupportPass&, const SupportPass&) = default;
};

// An ISO 8601 internet date-time: date, "T", time to the second and a zone designator ("Z" or
// "+hh:mm"/"-hh:mm"), without fractional seconds. Empty for any other text or an impossible date.
std::optional<SupportPass::Date> parseInternetDate(std::string_view text);
// The moment in that form, in UTC ("Z"), truncated to the second.
std::string formatInternetDate(SupportPass::Date moment);

}
