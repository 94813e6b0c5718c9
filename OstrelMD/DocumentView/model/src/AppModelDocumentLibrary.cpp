/*
 * Gives the document view its access to the application model. Simple reads look a pointer up in
 * one of the model's observed tables and hand back a copy, so the view holds nothing of the
 * model's own. Reads, saves and session ends go on to the model, its store and its history, while
 * reconciling, removing and the desk go through hooks that may be unset. Remote files are fetched
 * on a worker pool and the result comes back to the awaiting caller. The model is held by
 * reference and must outlive this object.
 */
#include <DocumentView/AppModelDocumentLibrary.h>

#include <GitHubKit/GitHubClient.h>
#include <HistoryKit/HistoryRecorder.h>
#include <PlatformKit/Logger.h>

namespace ostrel {

AppModelDocumentLibrary::AppModelDocumentLibrary(AppModel& model, Hooks hooks)
    : m_model(model)
    , m_hooks(std::move(hooks))
{
}

ProjectStore& AppModelDocumentLibrary::store()
{
    return m_model.store();
}

// An unknown pointer gives nullopt rather than a default state, so the caller can tell "no state
// yet" from a real one.
std::optional<PointerState> AppModelDocumentLibrary::state(const Uuid& pointer)
{
    const auto& states = m_model.states.get();
    auto found = states.find(pointer);
    return found == states.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::string> AppModelDocumentLibrary::path(const Uuid& pointer)
{
    const auto& paths = m_model.paths.get();
    auto found = paths.find(pointer);
    return found == paths.end() ? std::nullopt : std::optional(found->second);
}

// An unknown pointer and a search that found nothing both give an empty list; the two cannot be
// told apart here.
std::vector<SearchMatch> AppModelDocumentLibrary::suggestions(const Uuid& pointer)
{
    const auto& suggestions = m_model.suggestions.get();
    auto found = suggestions.find(pointer);
    return found == suggestions.end() ? std::vector<SearchMatch> {} : found->second;
}

void AppModelDocumentLibrary::recordRead(const Uuid& pointer, const ContentDigest& content)
{
    m_model.recordRead(pointer, content);
}

void AppModelDocumentLibrary::noteOpened(const Uuid& pointer)
{
    m_model.noteOpened(pointer);
}

// Without the hook this does nothing, so a window set up without one can still call it.
void AppModelDocumentLibrary::reconcile(const std::set<Uuid>& pointers)
{
    if (m_hooks.reconcile)
        m_hooks.reconcile(pointers);
}

void AppModelDocumentLibrary::recordOpened(const Uuid& pointer, std::string data, const std::filesystem::path& url)
{
    m_model.history().recordOpened(pointer, std::move(data), url);
}

// The pane calls this once the editor's close has ended, so the history session covers whatever
// that close still wrote.
void AppModelDocumentLibrary::finishSession(const Uuid& pointer)
{
    m_model.history().finishSession(pointer);
}

void AppModelDocumentLibrary::finishAllSessions()
{
    m_model.history().finishAllSessions();
}

Task<Fetched<std::string>> AppModelDocumentLibrary::fetchRemote(RepoFile file)
{
    auto* account = &m_model.github();
    // The client is taken here and captured by value, so the worker's lambda never reaches into
    // the model or the account.
    auto client = account->client();
    auto fetch = [client](RepoFile wanted, std::stop_token stop) { return client->data(wanted, stop); };
    // A failure is kept instead of leaving at once, because the rate limit has to be copied after
    // a failed request as well as after a good one.
    std::exception_ptr failure;
    Fetched<std::string> fetched;
    try {
        fetched = co_await onWorker(m_model.services().pool, std::move(fetch), std::move(file));
    } catch (const Cancelled&) {
        // A cancelled fetch leaves straight away: it skips the rate limit and is not treated as a
        // failure.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after success and failure alike, and before the rethrow below; moved after it, a failed
    // request would leave the account with old numbers.
    account->copyRateLimit();
    if (failure)
        std::rethrow_exception(failure);
    co_return fetched;
}

Task<std::optional<AssetData>> AppModelDocumentLibrary::remoteImage(std::string source, RepoFile document)
{
    // No image is an ordinary answer and becomes nullopt; an exception from the account passes on
    // to the caller.
    auto image = co_await m_model.github().imageData(std::move(source), std::move(document));
    if (!image)
        co_return std::nullopt;
    co_return AssetData { std::move(image->bytes), std::move(image->mimeType) };
}

FileLocation AppModelDocumentLibrary::remoteLocation(const RepoFile& file, const Uuid& pointer)
{
    // The web host comes from the client's options, not from a constant, so the location follows
    // the host that client is set up for.
    return FileLocation::forRemote(file, pointer, m_model.github().client()->options().webHost);
}

void AppModelDocumentLibrary::recordRemoteRead(const Uuid& pointer, const ContentDigest& content,
    const std::optional<std::string>& sha)
{
    m_model.recordRemoteRead(pointer, content, sha);
}

void AppModelDocumentLibrary::setRemoteState(PointerState state, const Uuid& pointer)
{
    m_model.setRemoteState(state, pointer);
}

void AppModelDocumentLibrary::removeFromLibrary(const std::set<Uuid>& pointers)
{
    if (m_hooks.removeFromLibrary)
        m_hooks.removeFromLibrary(pointers);
}

// A returned text is the reason for a refusal, which the pane stores as its relink failure.
// Nullopt means the pointer was relinked, and the pane then reloads.
std::optional<std::string> AppModelDocumentLibrary::relink(const Uuid& pointer, const std::filesystem::path& url)
{
    return m_model.relink(pointer, url, std::nullopt);
}

// False when no desk hook is set or the session is null; otherwise the hook's own answer is
// awaited and passed on. The coroutine owns the session through its parameter, so the caller may
// let go of it meanwhile.
Task<bool> AppModelDocumentLibrary::sendToDesk(std::shared_ptr<EditorSession> session)
{
    if (!m_hooks.sendToDesk || !session)
        co_return false;
    co_return co_await m_hooks.sendToDesk(std::move(session));
}

std::optional<Uuid> AppModelDocumentLibrary::deskRequest()
{
    return m_model.deskRequest.get();
}

void AppModelDocumentLibrary::setDeskRequest(std::optional<Uuid> pointer)
{
    m_model.deskRequest.set(pointer);
}

std::optional<Uuid> AppModelDocumentLibrary::openGitHubFile(const RepoFile& file)
{
    return m_model.openGitHubFile(file);
}

void AppModelDocumentLibrary::recordSave(const Uuid& pointer, std::string data, const std::filesystem::path& url,
    bool isExplicit)
{
    m_model.history().recordSave(pointer, std::move(data), url,
        isExplicit ? HistoryRecorder::SaveKind::explicitSave : HistoryRecorder::SaveKind::autosave);
    // A save writes the file anew, with a new identity: the library finds it by that one when it
    // is moved or trashed later.
    // Queued behind the read the save recorded: the editor does not wait for the disk.
    m_model.store().queueRememberPlace(pointer, url, [](std::exception_ptr error) {
        if (!error)
            return;
        // An exception_ptr can only be read by throwing it again. The failure ends in the log: the
        // save is already in the history, and nobody waits for this step.
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            Logger(LogCategory::open).error("The saved file could not be remembered: %{public}s", failure.what());
        } catch (...) {
            Logger(LogCategory::open).error("The saved file could not be remembered: %{public}s", "unknown error");
        }
    });
}

void AppModelDocumentLibrary::recordWritten(const Uuid& pointer, const ContentDigest& content, std::string data,
    const std::filesystem::path& url, bool isExplicit)
{
    // The model learns the digest of the written content before the save enters the history. The
    // data is moved into recordSave and is empty or unspecified here afterwards.
    m_model.recordWritten(pointer, content);
    recordSave(pointer, std::move(data), url, isExplicit);
}

std::vector<ProjectSummary> AppModelDocumentLibrary::projects()
{
    return m_model.projects.get();
}

void AppModelDocumentLibrary::addToProject(const Uuid& pointer, const Uuid& project)
{
    m_model.addToProject(pointer, project, std::nullopt, undoManager());
}

std::optional<Uuid> AppModelDocumentLibrary::createProject(const std::string& name)
{
    return m_model.createProject(name, undoManager());
}

void AppModelDocumentLibrary::addFile(const std::filesystem::path& url, const Uuid& project)
{
    // The last argument is null here, where addToProject and createProject pass the undo manager.
    m_model.addFiles({ AppModel::FileEntry { url, std::nullopt } }, project, std::nullopt, nullptr);
}

Subscription AppModelDocumentLibrary::observePaths(std::function<void()> listener)
{
    // The changed table is dropped and the listener is called without it, so it has to look up the
    // paths it cares about. Observing lasts as long as the returned Subscription is kept.
    return m_model.paths.observe([listener = std::move(listener)](const auto&) { listener(); });
}

}
