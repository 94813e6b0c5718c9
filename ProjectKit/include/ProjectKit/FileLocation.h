#pragma once

#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Uuid.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// A resolved library document, as handed to readers.
struct FileLocation {
    Uuid pointerID;
    // The file on this device; for a GitHub document its web address (as text; see `remote`).
    std::filesystem::path url;
    std::string displayName;
    // Found somewhere else than the library recorded.
    bool moved = false;
    // Hold this scope while reading the file.
    std::filesystem::path scopeURL;
    std::optional<RepoFile> remote;

    // The location of a GitHub file: its page on `webHost`, the web host of the client that
    // reads it (GitHubClient::Options::webHost).
    static FileLocation forRemote(const RepoFile& remote, const Uuid& pointerID, std::string_view webHost);

    friend bool operator==(const FileLocation&, const FileLocation&) = default;
};

}
