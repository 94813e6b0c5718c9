#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One release offered by the update feed.
struct AppcastItem {
    std::string title;
    // Compared with the running build.
    std::string version;
    // Shown to the user; the version when the feed gives none.
    std::string displayVersion;
    // The download: an https address, its size in bytes and its Ed25519 signature (base64).
    std::string url;
    std::uint64_t length = 0;
    std::string signature;

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

// An RSS 2.0 feed whose items carry an <enclosure> with the update attributes in the namespace
// `appcastNamespace` (version, shortVersionString, edSignature). Parsed with expat; documents
// with a document type declaration or entity declarations are refused, and so are feeds with
// more than `maximumItems` items or texts past `maximumTextBytes`.
inline constexpr std::string_view appcastNamespace = "https://ostrelmd.org/xml-namespaces/update";

struct AppcastFeed {
    static constexpr std::size_t maximumItems = 200;
    static constexpr std::size_t maximumTextBytes = 64 * 1024;

    std::vector<AppcastItem> items;

    // Empty for a document that is not well formed or breaks the limits above. Items without
    // a version, an address or a signature are left out.
    static std::optional<AppcastFeed> parse(std::string_view xml);

    // The item with the highest version above `currentVersion`; empty when none is newer.
    std::optional<AppcastItem> newestAbove(std::string_view currentVersion) const;
};

}
