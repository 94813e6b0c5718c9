#pragma once

#include <GitHubKit/Fetched.h>
#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/ContentDigest.h>
#include <ProjectKit/FileLocation.h>
#include <ProjectKit/PointerState.h>
#include <ProjectKit/ProjectStore.h>
#include <ProjectKit/ProjectSummary.h>
#include <ProjectKit/MissingSearch.h>
#include <RenderKit/AssetSchemeHandler.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace ostrel {

class EditorSession;

// What the document pane uses of the application model: the library store, the pointer states
// and paths, the bookkeeping a read implies, the GitHub account and the version history. The
// application passes the model through an adapter; tests fake it over a real store. Main thread
// only.
class DocumentLibrary {
public:
    virtual ~DocumentLibrary() = default;

    virtual ProjectStore& store() = 0;
    virtual std::optional<PointerState> state(const Uuid& pointer) = 0;
    // The absolute path last known on this device; none when the library has none.
    virtual std::optional<std::string> path(const Uuid& pointer) = 0;
    // What the background search found for a missing file, best first.
    virtual std::vector<SearchMatch> suggestions(const Uuid& pointer) = 0;

    // A local document's bytes, of this digest, were read and shown.
    virtual void recordRead(const Uuid& pointer, const ContentDigest& content) = 0;
    virtual void noteOpened(const Uuid& pointer) = 0;
    // Checks the one pointer against the disk in the background.
    virtual void reconcile(const std::set<Uuid>& pointers) = 0;

    // Version history.
    virtual void recordOpened(const Uuid& pointer, std::string data, const std::filesystem::path& url) = 0;
    virtual void finishSession(const Uuid& pointer) = 0;
    virtual void finishAllSessions() = 0;

    // GitHub: fetches the file (from the response cache when GitHub cannot be reached) and
    // copies the client's rate limit into the account, whatever the caller does next. Throws
    // GitHubError.
    virtual Task<Fetched<std::string>> fetchRemote(RepoFile file) = 0;
    // An image a GitHub document names, fetched from its repository; none when it cannot be had.
    virtual Task<std::optional<AssetData>> remoteImage(std::string source, RepoFile document) = 0;
    virtual FileLocation remoteLocation(const RepoFile& file, const Uuid& pointer) = 0;
    virtual void recordRemoteRead(const Uuid& pointer, const ContentDigest& content, const std::optional<std::string>& sha) = 0;
    virtual void setRemoteState(PointerState state, const Uuid& pointer) = 0;

    // Library edits the pane's buttons ask for; each logs its own failure.
    virtual void removeFromLibrary(const std::set<Uuid>& pointers) = 0;
    // A refused relink changes nothing and gives the message to show.
    virtual std::optional<std::string> relink(const Uuid& pointer, const std::filesystem::path& url) = 0;

    // The Zivodav Eror: hands the editor over unless a desk already holds its document; answers
    // whether it was handed over.
    virtual Task<bool> sendToDesk(std::shared_ptr<EditorSession> session) = 0;
    virtual std::optional<Uuid> deskRequest() = 0;
    virtual void setDeskRequest(std::optional<Uuid> pointer) = 0;

    // ---- Links, saves and projects from the loaded pane ----
    // Registers a GitHub file as a library document; none when it cannot be.
    virtual std::optional<Uuid> openGitHubFile(const RepoFile& file) = 0;
    // An editor wrote the file (explicitly, or by autosave).
    virtual void recordSave(const Uuid& pointer, std::string data, const std::filesystem::path& url, bool isExplicit) = 0;
    // The editor's bytes of this digest are on disk: the document was read with them and saved.
    // The application's library does not wait for the disk there.
    virtual void recordWritten(const Uuid& pointer, const ContentDigest& content, std::string data,
        const std::filesystem::path& url, bool isExplicit)
    {
        recordRead(pointer, content);
        recordSave(pointer, std::move(data), url, isExplicit);
    }
    virtual std::vector<ProjectSummary> projects() = 0;
    // Each undoable in the window, and logging its own failure.
    virtual void addToProject(const Uuid& pointer, const Uuid& project) = 0;
    virtual std::optional<Uuid> createProject(const std::string& name) = 0;
    // Not undoable.
    virtual void addFile(const std::filesystem::path& url, const Uuid& project) = 0;

    // Calls `listener` after the library's paths changed (a file command moved a file, a
    // relink, the library following a move made elsewhere), while the subscription lives.
    virtual Subscription observePaths(std::function<void()> listener) = 0;
};

}
