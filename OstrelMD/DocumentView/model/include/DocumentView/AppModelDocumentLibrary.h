/*
 * Declares the adapter that lets the document pane work on the application model through the
 * DocumentLibrary interface. It holds a reference to the model and its own copy of the hooks,
 * which the application supplies once, at construction. Queries answer with values, and an empty
 * optional stands for no answer.
 */
#pragma once

#include <DocumentView/DocumentLibrary.h>

#include <AppModel/AppModel.h>

#include <functional>

namespace ostrel {

class AppModel;

// The pane's library over the application model. What the model does not offer yet is reached
// through the hooks the application sets; an unset hook does nothing (reconcile, removal) or
// answers no (the desk).
class AppModelDocumentLibrary final : public DocumentLibrary {
public:
    // Kept for the adapter's whole life, so whatever a hook captures by reference must live as
    // long.
    struct Hooks {
        // The set is passed by reference: a hook that works on after returning must copy it.
        std::function<void(const std::set<Uuid>&)> reconcile;
        std::function<void(const std::set<Uuid>&)> removeFromLibrary;
        // The shared pointer lets the task keep the session alive until it finishes.
        std::function<Task<bool>(std::shared_ptr<EditorSession>)> sendToDesk;
        // The window's undo manager for the edits the pane makes; none registers no undo.
        std::function<UndoManager*()> undoManager;
    };

    // `model` must outlive this object.
    explicit AppModelDocumentLibrary(AppModel& model, Hooks hooks = {});

    // Hands out a reference, unlike the queries below, whose results are the caller's own.
    ProjectStore& store() override;
    std::optional<PointerState> state(const Uuid& pointer) override;
    std::optional<std::string> path(const Uuid& pointer) override;
    std::vector<SearchMatch> suggestions(const Uuid& pointer) override;
    void recordRead(const Uuid& pointer, const ContentDigest& content) override;
    void noteOpened(const Uuid& pointer) override;
    void reconcile(const std::set<Uuid>& pointers) override;
    void recordOpened(const Uuid& pointer, std::string data, const std::filesystem::path& url) override;
    void finishSession(const Uuid& pointer) override;
    void finishAllSessions() override;
    // The file is taken by value, so the caller's own need not outlive the task.
    Task<Fetched<std::string>> fetchRemote(RepoFile file) override;
    Task<std::optional<AssetData>> remoteImage(std::string source, RepoFile document) override;
    FileLocation remoteLocation(const RepoFile& file, const Uuid& pointer) override;
    void recordRemoteRead(const Uuid& pointer, const ContentDigest& content, const std::optional<std::string>& sha) override;
    void setRemoteState(PointerState state, const Uuid& pointer) override;
    void removeFromLibrary(const std::set<Uuid>& pointers) override;
    std::optional<std::string> relink(const Uuid& pointer, const std::filesystem::path& url) override;
    Task<bool> sendToDesk(std::shared_ptr<EditorSession> session) override;
    std::optional<Uuid> deskRequest() override;
    void setDeskRequest(std::optional<Uuid> pointer) override;
    std::optional<Uuid> openGitHubFile(const RepoFile& file) override;
    void recordSave(const Uuid& pointer, std::string data, const std::filesystem::path& url, bool isExplicit) override;
    // Unlike recordSave, takes the content's digest from the caller along with the data.
    void recordWritten(const Uuid& pointer, const ContentDigest& content, std::string data,
        const std::filesystem::path& url, bool isExplicit) override;
    std::vector<ProjectSummary> projects() override;
    void addToProject(const Uuid& pointer, const Uuid& project) override;
    std::optional<Uuid> createProject(const std::string& name) override;
    void addFile(const std::filesystem::path& url, const Uuid& project) override;
    Subscription observePaths(std::function<void()> listener) override;

private:
    // Asks the hook anew at each call, so the answer is not cached here. Null means either that
    // the hook is unset or that it returned none; callers must allow for both.
    UndoManager* undoManager() const { return m_hooks.undoManager ? m_hooks.undoManager() : nullptr; }

    AppModel& m_model;
    Hooks m_hooks;
    Logger m_log { LogCategory::app };
};

}
