#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

// What a link written in a document points at: a web or mail address, a file beside the
// document, or something the application does not follow.
struct LinkTarget {
    enum class Kind { web, file, unsupported };

    Kind kind = Kind::unsupported;
    // The address as written (web), or the resolved, lexically normalised path (file); empty
    // for unsupported links.
    std::string url;

    // Classifies `link` (trimmed of spaces and tabs) written in the document at `document`:
    // http, https and mailto addresses (scheme in any case) are web; other schemes, absolute
    // paths, bare fragments and queries, empty texts and invalid percent escapes are
    // unsupported; any other text, cut before its first "#" or "?" and percent-decoded, is a
    // file relative to the document's folder. Never fails.
    LinkTarget(std::string_view link, const std::filesystem::path& document);
    LinkTarget(Kind kind, std::string url)
        : kind(kind)
        , url(std::move(url))
    {
    }

    friend bool operator==(const LinkTarget&, const LinkTarget&) = default;
};

}
