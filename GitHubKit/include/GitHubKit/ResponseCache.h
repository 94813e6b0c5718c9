#pragma once

#include <PlatformKit/Clock.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The last successful body of every cached GitHub request, with its entity tag, one file per
// request key. The files can hold private repositories' contents: the folder is made 0700 and
// each file 0600, and every write replaces its file in one step.
class ResponseCache {
public:
    struct Entry {
        // The "ETag" header exactly as received; empty when the response had none.
        std::optional<std::string> etag;
        Date storedAt;
        // The body bytes exactly as received.
        std::string body;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Nothing is touched on disk until the first store.
    explicit ResponseCache(std::filesystem::path folder);

    // "GitHub" in the application's cache folder ($XDG_CACHE_HOME/ostrelmd).
    static std::filesystem::path defaultFolder();

    const std::filesystem::path& folder() const { return m_folder; }
    // The key's file: the SHA-256 of the key in lower-case hexadecimal, then ".json".
    std::filesystem::path fileURL(std::string_view key) const;

    // Empty when there is no file, it cannot be read, is too large or does not decode.
    std::optional<Entry> entry(std::string_view key) const;
    // Failures are dropped: the cache is only an optimisation and an offline fallback.
    void store(const Entry& entry, std::string_view key) const;
    // Removes the folder with everything in it; the next store makes it again.
    void clear() const;

private:
    std::filesystem::path m_folder;
};

}
