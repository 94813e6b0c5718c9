#pragma once

#include <ProjectKit/FileLocation.h>
#include <RenderKit/ReaderAnchor.h>
#include <RenderKit/ReaderDocument.h>

#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// What the document pane shows. Only the pane's load leaves `loaded`.
struct LoadState {
    enum class Kind { loaded, accessLost, downloading, failed, empty, loading, missing, offline };

    Kind kind = Kind::empty;
    // For `loaded`.
    FileLocation location;
    ReaderDocument document;
    std::optional<ReaderAnchor> anchor;
    // For `accessLost`: the file that exists but may no longer be read.
    std::filesystem::path url;
    // For `downloading` the file's display name; for `failed` the user message.
    std::string text;

    static LoadState loaded(FileLocation location, ReaderDocument document, std::optional<ReaderAnchor> anchor);
    static LoadState accessLost(std::filesystem::path url);
    static LoadState downloading(std::string displayName);
    static LoadState failed(std::string message);
    static LoadState empty() { return {}; }
    static LoadState loading() { return withKind(Kind::loading); }
    static LoadState missing() { return withKind(Kind::missing); }
    static LoadState offline() { return withKind(Kind::offline); }

    bool isLoaded() const { return kind == Kind::loaded; }
    // The loaded location, when loaded.
    const FileLocation* loadedLocation() const { return isLoaded() ? &location : nullptr; }
    bool isRemote() const { return isLoaded() && location.remote.has_value(); }

    friend bool operator==(const LoadState&, const LoadState&) = default;

private:
    static LoadState withKind(Kind kind)
    {
        LoadState state;
        state.kind = kind;
        return state;
    }
};

// The user messages of the failed and offline states, and of a reader page that failed.
namespace PaneMessages {
inline constexpr const char* cannotRead = "This file could not be read.";
inline constexpr const char* noLongerOpens = "Ostrel MD can no longer open this file.";
inline constexpr const char* goneFromGitHub = "This file is no longer available on GitHub.";
inline constexpr const char* offline = "This file is on a drive that is not connected. It opens again when the drive is back.";
inline constexpr const char* missing = "The file is no longer where it was.";
inline constexpr const char* accessLost = "Ostrel MD can no longer open this file. Grant access to its folder to open it again.";
inline constexpr const char* loading = "Loading\u2026";
inline constexpr const char* emptyPrompt = "Drop a markdown file or folder, or open one.";
inline constexpr const char* readerFailed = "This document could not be shown.";
inline constexpr const char* tryAgain = "Try Again";
}

// The number each load takes; a load whose token is no longer `current` is stale.
struct LoadSequencer {
    int current = 0;
    int next() { return ++current; }
    bool isCurrent(int token) const { return token == current; }
};

}
