/*
 * Carries out what the pane's sheets, prompts and toolbar ask for: resolving conflicts, restoring
 * and naming versions, filing into projects, saving copies and inserting links or images. Most
 * requests are observable values set here and answered by a second method, as requestNewProject is
 * by createProject. Restoring and naming first save unsaved edits of the same document and give up
 * if that fails. The editor session can belong to a document other than the loaded one, so methods
 * that pair the two compare pointer IDs first.
 */
#include <DocumentView/DocumentDetail.h>

#include <PlatformKit/FileDisplayText.h>

#include <DocumentView/RichEditorCommand.h>

#include <AppModel/AppModel.h>

#include <cctype>

namespace ostrel {

namespace {

// Narrows a window from both ends: "  v 1 " gives begin 2 and end 5, so "v 1", with the inner
// space kept. Text of nothing but spaces ends with begin equal to end and yields an empty string.
std::string trimmed(const std::string& text)
{
    // The cast matters for bytes outside ASCII: std::isspace is undefined for negative values,
    // which a signed char would pass.
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}

void DocumentDetail::resolveConflict(Resolution resolution)
{
    // The sheet closes before the editor works, so it never shows a stale comparison.
    review.set(std::nullopt);
    switch (resolution) {
    case Resolution::keepMine:
        spawn(keepMine());
        break;
    case Resolution::takeTheirs:
        spawn(takeTheirs());
        break;
    // Closing without a choice leaves the conflict as it is.
    case Resolution::close:
        break;
    }
}

bool DocumentDetail::holdsLoadedLocalDocument() const
{
    return state.get().isLoaded() && !state.get().isRemote();
}

void DocumentDetail::openHistory()
{
    if (!holdsLoadedLocalDocument())
        return;
    infoShown.set(false);
    historyShown.set(true);
}

void DocumentDetail::startNamingVersion()
{
    if (!holdsLoadedLocalDocument())
        return;
    infoShown.set(false);
    // Drops the name typed last time, which saveVersionName would otherwise use again.
    currentVersionName.clear();
    namingCurrent.set(true);
}

// While a document is still loading, it is named by the selected ID and the best path known. The
// path may be empty, so callers must allow for that; states other than loaded and loading give
// nothing.
std::optional<std::pair<Uuid, std::filesystem::path>> DocumentDetail::editedDocument()
{
    const auto& shown = state.get();
    if (const auto* location = shown.loadedLocation())
        return std::pair(location->pointerID, location->url);
    if (shown.kind != LoadState::Kind::loading || !documentID.get())
        return std::nullopt;
    const auto pointer = *documentID.get();
    return std::pair(pointer, knownPath(pointer, std::nullopt).value_or(std::filesystem::path()));
}

// Gives the session only when it edits the loaded document, so a caller cannot apply an action to
// another document's text.
std::shared_ptr<EditorSession> DocumentDetail::loadedEditor() const
{
    const auto* location = state.get().loadedLocation();
    auto session = editor.get();
    if (!location || !session || session->pointerID() != location->pointerID)
        return nullptr;
    return session;
}

// Returns nothing on success and otherwise the message to show. The order matters: save the edits,
// restore the file, then bring editor and reader up to date from it.
Task<std::optional<std::string>> DocumentDetail::restore(FileVersion version, FileLocation location)
{
    auto session = editor.get();
    // An editor on another document is neither saved nor reloaded.
    if (session && session->pointerID() != location.pointerID)
        session = nullptr;
    if (session && session->hasUnsavedWork()) {
        co_await session->save(/*isExplicit=*/false);
        // The save is judged by what is left unsaved. Restoring over remaining edits would set
        // them against a changed file, so it stops before anything is written.
        if (session->hasUnsavedWork())
            co_return "Your edits could not be saved, so nothing was restored. Resolve them first.";
    }
    std::exception_ptr failure;
    try {
        if (!m_env.restoreVersion)
            throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
        co_await m_env.restoreVersion(std::move(version), location);
    } catch (const Cancelled&) {
        // Cancellation passes through rather than being reported as a failed restore.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const AppModel::RestoreError& error) {
            // Only a file changed meanwhile gets its own message; other restore errors, a missing
            // history among them, fall through to the general one.
            if (error.code() == AppModel::RestoreError::Code::changed)
                co_return "The file changed while restoring. Nothing was written. Try again.";
        } catch (...) {
        }
        co_return "This version could not be restored.";
    }
    if (session) {
        try {
            co_await session->reloadFromDisk();
        } catch (const Cancelled&) {
            throw;
        } catch (const std::exception&) {
            // The reader still shows the restored file below.
        }
    }
    reload();
    co_return std::nullopt;
}

Task<void> DocumentDetail::saveVersionName()
{
    auto name = trimmed(currentVersionName);
    if (name.empty()) {
        // Saving with no name keeps nothing; the person must not think a version was kept.
        nameFailure.set("No version was kept, because it had no name.");
        co_return;
    }
    if (!state.get().isLoaded())
        co_return;
    // Copied before the waits below, so the name goes to this document even if the pane moves on
    // during the save.
    auto location = state.get().location;
    auto session = editor.get();
    if (session && session->pointerID() == location.pointerID && session->hasUnsavedWork()) {
        co_await session->save(/*isExplicit=*/false);
        if (session->hasUnsavedWork()) {
            nameFailure.set("Your edits could not be saved, so no version was named.");
            co_return;
        }
    }
    bool failed = false;
    try {
        // Without a naming callback this joins the ordinary failure path and the person is told.
        if (!m_env.nameVersion)
            throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
        co_await m_env.nameVersion(std::move(name), location);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        failed = true;
    }
    if (failed)
        nameFailure.set("The version could not be named.");
}

void DocumentDetail::closeLocateSheet()
{
    findRequest.set(std::nullopt);
    // Reloads however the sheet was closed, so a file found again is picked up.
    reload();
}

void DocumentDetail::createProject(const std::string& name, const NewProjectRequest& request)
{
    auto project = library().createProject(name);
    if (!project)
        return;
    // Uses the document stored with the request, which may no longer be the loaded one.
    if (request.pointer)
        library().addToProject(*request.pointer, *project);
}

// The toolbar.

void DocumentDetail::addToProject(const Uuid& project)
{
    if (const auto* location = state.get().loadedLocation())
        library().addToProject(location->pointerID, project);
}

void DocumentDetail::requestNewProject()
{
    const auto* location = state.get().loadedLocation();
    if (!location)
        return;
    // Suggests the file name without its last extension: "Plan.v2.md" becomes "Plan.v2".
    auto name = std::filesystem::path(location->displayName).stem().string();
    newProject.set(NewProjectRequest { Uuid::random(), name, location->pointerID });
}

void DocumentDetail::requestExport()
{
    if (state.get().isLoaded())
        exportRequest.set(ExportRequest { Uuid::random(), ExportFormat::pdf });
}

void DocumentDetail::downloadCopy()
{
    // The bytes come from the last remote load; with none there is nothing to save.
    if (state.get().isRemote() && !remoteBytes.empty())
        downloadingCopy.set(true);
}

void DocumentDetail::copySaved(std::optional<std::filesystem::path> url)
{
    downloadingCopy.set(false);
    // With no URL, an earlier saved copy stays as it was.
    if (url)
        savedCopy.set(std::move(url));
}

void DocumentDetail::addCopy(const Uuid& project)
{
    if (auto url = savedCopy.get())
        library().addFile(*url, project);
    // Cleared whether or not there was a copy to add, which ends the offer.
    savedCopy.set(std::nullopt);
}

std::string DocumentDetail::savedCopyMessage() const
{
    auto name = savedCopy.get() ? fileDisplayText(savedCopy.get()->filename().string()) : std::string("a copy");
    return "Saved as " + name + ". Relative images are not copied.";
}

void DocumentDetail::bringBackFromDesk()
{
    auto session = editor.get();
    if (session && m_env.closeDeskWindow)
        m_env.closeDeskWindow(session->pointerID());
}

// Source editing takes every command directly. The rich editor takes those that richEditorCommand
// can name, and what remains opens a prompt, answered through insertFromPrompt.
void DocumentDetail::perform(const MarkdownCommand& command, const std::shared_ptr<EditorSession>& session)
{
    if (!session)
        return;
    auto* rich = session->rich();
    if (!session->showsRich().get() || !rich) {
        session->controller().perform(command);
        return;
    }
    if (auto named = richEditorCommand(command)) {
        rich->perform(named->name, named->arguments.dump());
        return;
    }
    // Link and image ask for their address first; the page keeps its selection for the answer.
    auto kind = command.kind == MarkdownCommand::Kind::image ? RichPrompt::Kind::image : RichPrompt::Kind::link;
    // The reply may come after this object is gone, so the alive flag is checked before any member
    // is touched.
    rich->rememberSelection([this, kind, alive = std::weak_ptr<bool>(m_alive)] {
        if (auto living = alive.lock(); living && *living)
            richPrompt.set(RichPrompt { Uuid::random(), kind });
    });
}

void DocumentDetail::insertFromPrompt(PromptKind kind, const std::string& address, const std::string& text)
{
    auto session = editor.get();
    auto* rich = session ? session->rich() : nullptr;
    if (!rich)
        return;
    // Building the arguments as JSON escapes quotes and backslashes in what was typed.
    if (kind == PromptKind::image)
        rich->perform("image", nlohmann::json { { "src", address }, { "alt", text } }.dump());
    else
        rich->perform("link", nlohmann::json { { "href", address }, { "text", text } }.dump());
}

}
