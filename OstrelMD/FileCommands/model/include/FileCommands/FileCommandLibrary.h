#pragma once

#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/FileLocation.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ostrel {

// What the file commands need of the library and the version history. Main thread only; the
// store's errors pass through as thrown.
class FileCommandLibrary {
public:
    virtual ~FileCommandLibrary() = default;

    // The path of every granted folder; empty when the store cannot be read.
    virtual std::vector<std::string> grantedFolderPaths() = 0;
    virtual Task<FileLocation> resolvedLocation(Uuid pointer) = 0;
    // The granted folder that covers `url`; none when no grant does.
    virtual std::optional<std::filesystem::path> grantURL(const std::filesystem::path& url) = 0;
    virtual void addRoot(const std::filesystem::path& folder) = 0;
    // Registers a file and gives its pointer.
    virtual Uuid pointerID(const std::filesystem::path& url) = 0;
    virtual void relink(const Uuid& pointer, const std::filesystem::path& url) = 0;
    // Where the pointer's file went when it left its folder (the Trash), so it is found there.
    virtual void rememberPlace(const Uuid& pointer, const std::filesystem::path& url) = 0;
    virtual void forgetSeenFiles(const std::filesystem::path& under) = 0;
    // Rewrites the records under a moved folder; the pointers to relink with their new files.
    virtual std::unordered_map<Uuid, std::filesystem::path> relocateFolder(const std::filesystem::path& from,
        const std::filesystem::path& to) = 0;

    // Keeps the file's bytes as a version before it goes to the Trash; finishes once recorded.
    virtual Task<void> keep(Uuid pointer, std::string data, std::filesystem::path url) = 0;
    virtual void finishAllSessions() = 0;
    // Records the text of a converted document as its first version.
    virtual void recordConverted(const Uuid& pointer, std::string text, const std::filesystem::path& url,
        std::string note) = 0;

    // Brings the application's mirrored library state up to date and reconciles the pointers given
    // (all of them for none).
    virtual void refreshAfterFileCommand(std::optional<std::set<Uuid>> pointers) = 0;
    virtual void rescanFolders() = 0;
    virtual void restartFolderWatchers() = 0;
};

}
