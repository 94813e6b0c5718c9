/*
 * Turns the pane's loaded document, view mode and editor session into menu values, and runs the
 * commands that come back from them. Publishing only describes what is possible at that moment;
 * the closures it hands out look up the session or settings again when they are invoked. Saving
 * and the move to the desk run as spawned tasks that hold the session themselves. A desk request
 * can arrive from the library as well as from the menu, and both end in the same handoff.
 */
#include <DocumentView/DocumentDetail.h>

#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>
#include <Focus/ShareableDocument.h>
#include <FileCommands/MenuPayloads.h>

namespace ostrel {

// The flag lives in the settings, not in this object, and a key never written reads as off, so the
// first toggle turns it on.
void DocumentDetail::toggleFocus()
{
    m_env.settings->setBool(focusKey, !m_env.settings->boolValue(focusKey, false));
}

std::optional<DocumentDetail::EditorTools> DocumentDetail::editorTools() const
{
    const auto* location = state.get().loadedLocation();
    // A remote document or read mode has no editor tools at all. A missing session does not hide
    // them: it only leaves the desk button disabled below.
    if (!location || location->remote || effectiveMode() == WindowState::Mode::read)
        return std::nullopt;
    EditorTools tools;
    tools.focusOn = m_env.settings->boolValue(focusKey, false);
    tools.focusHelp = tools.focusOn ? "Turn Focus off" : "Focus: fade everything but this paragraph";
    tools.focusValue = tools.focusOn ? "On" : "Off";
    const auto& session = editor.get();
    tools.deskEnabled = session && !session->atDesk().get();
    return tools;
}

void DocumentDetail::openOnDesk()
{
    auto session = editor.get();
    const auto* location = state.get().loadedLocation();
    if (!session || !location || location->remote)
        return;
    spawn(handOffToDesk(std::move(session)));
}

Task<void> DocumentDetail::handOffToDesk(std::shared_ptr<EditorSession> session)
{
    // Read before the session is moved into the library call, since the pointer to it is empty
    // afterwards and the desk window still needs the ID.
    const Uuid pointer = session->pointerID();
    // A refused handoff stops here: no window opens and the tasks are not refreshed.
    if (!co_await library().sendToDesk(std::move(session)))
        co_return;
    if (m_env.openDeskWindow)
        m_env.openDeskWindow(pointer);
    refreshTasks();
}

void DocumentDetail::deskRequestChanged()
{
    auto request = library().deskRequest();
    auto session = editor.get();
    // A request for another document stays in the library untouched.
    if (!request || !session || *request != session->pointerID())
        return;
    // Taken back before the handoff starts, so calling this again does not act on the same request
    // twice.
    library().setDeskRequest(std::nullopt);
    openOnDesk();
}

// File › Add to Project for the loaded document: the library's projects as they are now (the
// window publishes again when they change).
AddToProjectMenu DocumentDetail::addToProjectMenu(const FileLocation& location)
{
    AddToProjectMenu menu;
    menu.pointer = location.pointerID;
    for (const auto& project : library().projects())
        menu.projects.push_back({ project.id, project.name, project.icon });
    // The document is fixed when the menu is built, while newProject looks up the loaded document
    // when it is chosen.
    menu.add = [this, pointer = location.pointerID](const Uuid& project) { library().addToProject(pointer, project); };
    menu.newProject = [this] { requestNewProject(); };
    return menu;
}

// Each optional key is either published or withdrawn on every call, so no action of a document
// shown earlier lingers. A new key needs both branches.
void DocumentDetail::publish(FocusedValues& values)
{
    values.publish(FocusedKey::viewMode, FocusedBinding<WindowState::Mode> {
        [this] { return mode.get(); }, [this](WindowState::Mode chosen) { mode.set(chosen); } });
    values.publish(FocusedKey::availableModes, availableModes());

    auto session = editor.get();
    const auto* location = state.get().loadedLocation();
    const bool editing = session && effectiveMode() != WindowState::Mode::read;
    // The published actions hold the session weakly, so a menu does not keep a closed editor
    // alive; once it is gone they do nothing.
    const std::weak_ptr<EditorSession> weakSession = session;

    if (location) {
        if (location->remote)
            values.withdraw(FocusedKey::documentURL);
        else
            values.publish(FocusedKey::documentURL, location->url);
    } else {
        values.withdraw(FocusedKey::documentURL);
    }
    // What File › Share and the toolbar's Share Markdown hand out: a GitHub document's fetched
    // contents rather than a file.
    if (location) {
        ShareableDocument shared { *location, std::nullopt };
        if (location->remote)
            shared.bytes = std::string(remoteBytes.begin(), remoteBytes.end());
        values.publish(FocusedKey::shareDocument, std::move(shared));
    } else {
        values.withdraw(FocusedKey::shareDocument);
    }
    if (location)
        values.publish(FocusedKey::addToProject, addToProjectMenu(*location));
    else
        values.withdraw(FocusedKey::addToProject);

    // Depends on the session alone, not on editing, so Save stays available in read mode.
    if (session) {
        values.publish(FocusedKey::saveDocument, FocusedAction<> { session->pointerID(), [this, weakSession] {
            if (auto open = weakSession.lock())
                spawn(saveAsked(std::move(open)));
        } });
    } else {
        values.withdraw(FocusedKey::saveDocument);
    }
    if (editing) {
        values.publish(FocusedKey::formatter, FocusedAction<MarkdownCommand> { session->pointerID(),
            [this, weakSession](const MarkdownCommand& command) {
                if (auto open = weakSession.lock())
                    perform(command, open);
            } });
    } else {
        values.withdraw(FocusedKey::formatter);
    }
    if (editing) {
        values.publish(FocusedKey::focusMode, FocusedBinding<bool> {
            [this] { return m_env.settings->boolValue(focusKey, false); }, [this](bool) { toggleFocus(); } });
    } else {
        values.withdraw(FocusedKey::focusMode);
    }
    if (session && findsInSourceEditor.get()) {
        values.publish(FocusedKey::editorFind, FocusedAction<> { session->pointerID(), [weakSession] {
            if (auto open = weakSession.lock())
                open->controller().showFind();
        } });
    } else {
        values.withdraw(FocusedKey::editorFind);
    }
    // The session can be dereferenced because editing is true only when there is one.
    if (editing && !session->atDesk().get())
        values.publish(FocusedKey::openWritingDesk, FocusedCallback([this] { openOnDesk(); }));
    else
        values.withdraw(FocusedKey::openWritingDesk);
}

Task<void> DocumentDetail::saveAsked(std::shared_ptr<EditorSession> session)
{
    // The failure is looked at only after the save has finished; the shared pointer parameter
    // keeps the session alive across the wait.
    co_await session->save(/*isExplicit=*/true);
    tellSaveFailure(*session);
}

void DocumentDetail::tellSaveFailure(EditorSession& session)
{
    // A file in the Trash is refused: the window's banner says so already.
    if (const auto& failure = session.saveFailure().get(); failure && !session.isInTrash())
        saveFailure.set(*failure);
}

}
