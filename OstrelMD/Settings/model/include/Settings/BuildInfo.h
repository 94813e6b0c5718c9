#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// What a build says about itself (set when it is configured): its version, build number, the
// update feed and the key its updates are signed with. Absent entries are missing keys.
using InfoDictionary = std::map<std::string, std::string, std::less<>>;

struct BuildInfoKeys {
    static constexpr std::string_view version = "OstrelMDVersion";
    static constexpr std::string_view build = "OstrelMDBuild";
    // A whole feed URL that replaces the default one.
    static constexpr std::string_view updateFeed = "OstrelMDUpdateFeed";
    // Standard base64 of the raw 32-byte Ed25519 public key that signs updates.
    static constexpr std::string_view updatePublicKey = "OstrelMDUpdatePublicKey";
    // The product service's base URL and the product's identifier there.
    static constexpr std::string_view serviceURL = "OstrelMDServiceURL";
    static constexpr std::string_view productID = "OstrelMDProductID";
};

// This build's dictionary.
const InfoDictionary& buildInfo();

// The entry under `key`; empty when absent.
std::optional<std::string> infoValue(const InfoDictionary& info, std::string_view key);

}
