#pragma once

#include <FileCommands/FileCommandLibrary.h>

#include <functional>

namespace ostrel {

class HistoryRecorder;
class ProjectStore;
class Clock;

// The file commands' library over the library store and the history recorder. What the
// application model mirrors (paths, projects, notices, watchers, reconciliation) is reached
// through the hooks, which the application connects; a hook left empty does nothing.
class StoreFileCommandLibrary : public FileCommandLibrary {
public:
    struct Hooks {
        std::function<void(std::optional<std::set<Uuid>>)> refresh;
        std::function<void()> rescanFolders;
        std::function<void()> restartFolderWatchers;
    };

    StoreFileCommandLibrary(ProjectStore& store, HistoryRecorder& history, Clock& clock, Hooks hooks = {});

    std::vector<std::string> grantedFolderPaths() override;
    Task<FileLocation> resolvedLocation(Uuid pointer) override;
    std::optional<std::filesystem::path> grantURL(const std::filesystem::path& url) override;
    void addRoot(const std::filesystem::path& folder) override;
    Uuid pointerID(const std::filesystem::path& url) override;
    void relink(const Uuid& pointer, const std::filesystem::path& url) override;
    void rememberPlace(const Uuid& pointer, const std::filesystem::path& url) override;
    void forgetSeenFiles(const std::filesystem::path& under) override;
    std::unordered_map<Uuid, std::filesystem::path> relocateFolder(const std::filesystem::path& from,
        const std::filesystem::path& to) override;
    Task<void> keep(Uuid pointer, std::string data, std::filesystem::path url) override;
    void finishAllSessions() override;
    void recordConverted(const Uuid& pointer, std::string text, const std::filesystem::path& url,
        std::string note) override;
    void refreshAfterFileCommand(std::optional<std::set<Uuid>> pointers) override;
    void rescanFolders() override;
    void restartFolderWatchers() override;

private:
    ProjectStore& m_store;
    HistoryRecorder& m_history;
    Clock& m_clock;
    Hooks m_hooks;
};

}
