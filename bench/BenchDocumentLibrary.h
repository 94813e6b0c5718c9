/*
 * Gives benchmarks a document library in which little besides the store does any work. Reads and
 * openings go through to the project store the caller supplies, so their cost is part of what is
 * measured. The other calls return fixed or empty answers or do nothing, so the class itself adds
 * no fetching, session tracking or project handling.
 */
#pragma once

#include <DocumentView/DocumentLibrary.h>

// ProjectStore.h uses std::span without including it.
#include <span>

#include <ProjectKit/ProjectStore.h>

#include <chrono>

namespace ostrel::bench {

namespace fs = std::filesystem;

// The application model's slice for the document pane over a real library store: reads and
// openings are recorded in the store, as the application does; the rest answers nothing.
class BenchLibrary final : public DocumentLibrary {
public:
    explicit BenchLibrary(ProjectStore& store)
        : m_store(store)
    {
    }
    ProjectStore& store() override { return m_store; }
    // Holds for any id, even one the store does not know.
    std::optional<PointerState> state(const Uuid&) override { return PointerState::current; }
    std::optional<std::string> path(const Uuid&) override { return std::nullopt; }
    std::vector<SearchMatch> suggestions(const Uuid&) override { return {}; }
    void recordRead(const Uuid& pointer, const ContentDigest& content) override
    {
        m_store.markRead(pointer, content);
    }
    // The cast is needed because the clock may tick more finely than the store's dates, and chrono
    // does not drop precision implicitly. The time is the real one, so it differs from run to run.
    void noteOpened(const Uuid& pointer) override { m_store.noteOpened(pointer, std::chrono::time_point_cast<LibraryDate::duration>(LibraryDate::clock::now())); }
    void reconcile(const std::set<Uuid>&) override { }
    void recordOpened(const Uuid&, std::string, const fs::path&) override { }
    void finishSession(const Uuid&) override { }
    void finishAllSessions() override { }
    // Finishes without awaiting anything and yields a default-made result, so no network time
    // enters a figure.
    Task<Fetched<std::string>> fetchRemote(RepoFile) override { co_return Fetched<std::string> {}; }
    Task<std::optional<AssetData>> remoteImage(std::string, RepoFile) override { co_return std::nullopt; }
    FileLocation remoteLocation(const RepoFile& file, const Uuid& pointer) override
    {
        return FileLocation::forRemote(file, pointer, "github.com");
    }
    // Unlike recordRead, this leaves the store untouched, so remote reads are not recorded.
    void recordRemoteRead(const Uuid&, const ContentDigest&, const std::optional<std::string>&) override { }
    void setRemoteState(PointerState, const Uuid&) override { }
    void removeFromLibrary(const std::set<Uuid>&) override { }
    std::optional<std::string> relink(const Uuid&, const fs::path&) override { return std::nullopt; }
    Task<bool> sendToDesk(std::shared_ptr<EditorSession>) override { co_return false; }
    std::optional<Uuid> deskRequest() override { return std::nullopt; }
    void setDeskRequest(std::optional<Uuid>) override { }
    std::optional<Uuid> openGitHubFile(const RepoFile&) override { return std::nullopt; }
    // Saves do not reach the store either; a benchmark that needs them recorded has to call the
    // store itself.
    void recordSave(const Uuid&, std::string, const fs::path&, bool) override { }
    std::vector<ProjectSummary> projects() override { return {}; }
    void addToProject(const Uuid&, const Uuid&) override { }
    std::optional<Uuid> createProject(const std::string&) override { return std::nullopt; }
    void addFile(const fs::path&, const Uuid&) override { }
    // The callback is dropped and never called, so an observer hears of no path change.
    Subscription observePaths(std::function<void()>) override { return {}; }

private:
    // Held by reference and not owned: the store has to outlive this object.
    ProjectStore& m_store;
};

}
