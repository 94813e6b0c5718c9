/*
 * Runs the document pane: it holds the selected document, its load state, mode and editor session,
 * and starts the work these call for. Changes to them and to the settings come together in
 * refreshTasks, which builds a key for each kind of work and restarts only the work whose key has
 * changed. Work tied to the pane goes through spawn or the task slots and stops with it, while
 * saving and closing go through release and may outlive it.
 */
#include <DocumentView/DocumentDetail.h>

#include <AppModel/EditorStyle.h>
#include <AppModel/StoredAppearance.h>
#include <FileAccessKit/ScopeManager.h>

namespace ostrel {

DocumentDetail::DocumentDetail(Environment environment)
    : m_env(std::move(environment))
    , m_sync(std::make_unique<ScrollSync>(*m_env.clock))
    , m_editedOutline(*m_env.pool, [this](std::vector<RenderedHeading> made, const Uuid& document) {
        // Made for the document still shown, or for none.
        const auto* loaded = state.get().loadedLocation();
        if (loaded && loaded->pointerID == document && m_env.session)
            m_env.session->showEditedOutline(std::move(made), document);
    })
    , m_tasks(*m_env.pool)
{
    // These observers may fire often and for changes that do not matter; refreshTasks compares
    // keys, so an extra call starts no task.
    m_subscriptions.push_back(mode.observe([this](const WindowState::Mode&) { refreshTasks(); }));
    m_subscriptions.push_back(state.observe([this](const LoadState&) { refreshTasks(); }));
    m_subscriptions.push_back(editor.observe([this](const std::shared_ptr<EditorSession>&) {
        refreshTasks();
        deskRequestChanged();
    }));
    m_subscriptions.push_back(m_env.settings->observe(editorStyleKey, [this](std::string_view) { refreshTasks(); }));
    m_subscriptions.push_back(m_env.settings->observe(focusKey, [this](std::string_view) { refreshTasks(); }));
    m_subscriptions.push_back(m_env.settings->observe(focusFadeKey, [this](std::string_view) { refreshTasks(); }));
    // Font size and editor font are not part of the focus key, so refreshTasks would not notice
    // them; focus is applied directly.
    for (auto key : { StoredAppearance::fontSizeKey, StoredAppearance::editorFontKey })
        m_subscriptions.push_back(m_env.settings->observe(key, [this](std::string_view) { applyFocus(); }));
    m_subscriptions.push_back(m_env.settings->observe(autosaveKey, [this](std::string_view) {
        if (auto* autosave = editor.get() ? editor.get()->autosave() : nullptr)
            autosave->setEnabled(m_env.settings->boolValue(autosaveKey, true));
    }));
    m_subscriptions.push_back(m_env.library->observePaths([this] { pathsChanged(); }));
    if (m_env.session)
        m_subscriptions.push_back(m_env.session->chosenHeading.observe([this](const std::optional<std::string>&) {
            m_sync->readerActed();
        }));
    // The pane comes on screen with nothing selected: its first load sets the empty state.
    startLoad();
}

DocumentDetail::~DocumentDetail()
{
    *m_alive = false;
    // The flag is already false, so a callback that still arrives returns early. The observers go
    // next, before the state they read, and then the running tasks are told to stop.
    m_subscriptions.clear();
    m_editorState = {};
    m_tasks.cancelAll();
    for (auto& [id, stop] : m_detached)
        stop.request_stop();
}

// True means the document is now, or already was, the selected one. False means nothing changed
// and closePrompt holds both the open document and the wanted one. A session at the desk needs no
// prompt, because leaving the pane does not close it.
bool DocumentDetail::select(std::optional<Uuid> pointer)
{
    if (pointer == documentID.get())
        return true;
    auto session = editor.get();
    if (session && !session->atDesk().get() && session->pointerID() != pointer && session->closeNeedsChoice()) {
        // Closing now would drop edits: the document stays until the user answers.
        closePrompt.set(ClosePrompt { session->pointerID(), session->url().filename().string(), pointer });
        return false;
    }
    setDocument(pointer);
    return true;
}

// Switches without asking about unsaved edits; select is the call that asks first.
void DocumentDetail::setDocument(std::optional<Uuid> pointer)
{
    if (pointer == documentID.get())
        return;
    documentID.set(pointer);
    m_editedOutline.stop();
    startLoad();
}

// setDocument returns early for the same pointer, so loading the same document again needs this
// path.
void DocumentDetail::reload()
{
    ++m_reloadToken;
    startLoad();
}

void DocumentDetail::startLoad()
{
    spawn(load());
}

void DocumentDetail::setScenePhase(ScenePhase phase)
{
    if (phase == m_scenePhase)
        return;
    m_scenePhase = phase;
    if (phase == ScenePhase::background) {
        ScopeManager::shared().closeIdleScopes();
        if (auto session = editor.get()) {
            // The session and library are parameters, not captures: a coroutine keeps its
            // parameters in its own frame, while captures would die with the temporary lambda. The
            // sessions are finished only after the save, so that save still belongs to them.
            release([](std::shared_ptr<EditorSession> session, DocumentLibrary* library) -> Task<void> {
                if (auto* autosave = session->autosave())
                    co_await autosave->saveNow();
                library->finishAllSessions();
            }(session, m_env.library));
        } else {
            m_env.library->finishAllSessions();
        }
    }
    refreshTasks();
}

void DocumentDetail::disappear()
{
    auto session = editor.get();
    if (!session)
        return;
    // A session at the desk is still in use there, so it is only marked to close with the desk.
    // Any other is closed by a released task, which owns the session and goes on after the pane
    // has let go of it.
    if (session->atDesk().get()) {
        session->closesWithDesk = true;
    } else {
        release(closeEditor(session));
    }
    m_editorState = {};
    m_tasks.cancelAll();
    editor.set(nullptr);
}

// The history session ends only once the close has succeeded; if the close throws, finishSession
// is not reached and release logs the error.
Task<void> DocumentDetail::closeEditor(std::shared_ptr<EditorSession> session)
{
    return [](std::shared_ptr<EditorSession> session, DocumentLibrary* library) -> Task<void> {
        co_await session->close();
        library->finishSession(session->pointerID());
    }(std::move(session), m_env.library);
}

std::vector<WindowState::Mode> DocumentDetail::availableModes() const
{
    if (state.get().isRemote())
        return { WindowState::Mode::read };
    return { WindowState::Mode::read, WindowState::Mode::edit, WindowState::Mode::split };
}

// The chosen mode stays as set, and only its use is limited. A remote document offers Read alone,
// and the choice can count again for the next local one.
WindowState::Mode DocumentDetail::effectiveMode() const
{
    return WindowState::resolved(mode.get(), availableModes());
}

// Nullopt for a remote or unloaded document, which has no file to watch. Whether the pane is in
// the background is part of the key, so going there and coming back each restart the watch.
std::optional<DocumentDetail::WatchKey> DocumentDetail::watchKey() const
{
    const auto* location = state.get().loadedLocation();
    if (!location || location->remote)
        return std::nullopt;
    return WatchKey { location->url, location->scopeURL, !isBackground() };
}

// Holds whether an editor is wanted, not which mode: going from Edit to Split keeps the key and
// the running session, while going to Read changes it.
DocumentDetail::EditorKey DocumentDetail::editorKey() const
{
    const auto* location = state.get().loadedLocation();
    if (!location)
        return {};
    return { location->pointerID, effectiveMode() != WindowState::Mode::read };
}

DocumentDetail::SurfaceKey DocumentDetail::surfaceKey() const
{
    const auto& session = editor.get();
    if (!session)
        return {};
    auto style = m_env.settings->stringValue(editorStyleKey, editorStyleDefault);
    // Every preview of the typing comes here: the text is measured, not copied.
    const bool editMode = effectiveMode() == WindowState::Mode::edit;
    return { session->pointerID(), prefersRichTextEditor(style, editMode, editMode ? session->currentTextSize() : 0) };
}

void DocumentDetail::refreshTasks()
{
    // Observers can still call in while the pane is being destroyed.
    if (!*m_alive)
        return;
    const auto shownMode = effectiveMode();
    scrollCoupled.set(shownMode == WindowState::Mode::split);
    m_sync->isEnabled = scrollCoupled.get();
    // Back in Edit, or another document: the halves of that turn are no longer placed.
    if (const auto& shown = editor.get(); placingHalves.get()
        && (shownMode == WindowState::Mode::edit || !shown || shown->pointerID() != m_placingFor))
        endPlacing();
    // The first call has no earlier mode, so there is no turn to follow.
    if (const auto before = std::exchange(m_shownMode, shownMode); before && *before != shownMode)
        followShownHalf(*before, shownMode);
    auto watch = watchKey();
    if (watch != m_watchKey) {
        // Stored before the task starts, so a refresh that happens during the start finds the key
        // unchanged and does not start it twice.
        m_watchKey = watch;
        m_tasks.start(Slot::watch, this->watch(watch));
    }
    auto editorWanted = editorKey();
    if (editorWanted != m_editorKey) {
        m_editorKey = editorWanted;
        m_tasks.start(Slot::editor, editorTask(editorWanted));
    }
    const auto& session = editor.get();
    // Taken first: a surface shown at once refreshes again before this call ends.
    std::pair keyboard { session ? std::optional<Uuid>(session->pointerID()) : std::nullopt, effectiveMode() };
    const bool turned = keyboard != m_keyboardKey;
    m_keyboardKey = keyboard;
    // A new surface takes the keyboard once it shows; a mode that keeps the surface, at once.
    auto surface = surfaceKey();
    if (surface != m_surfaceKey) {
        m_surfaceKey = surface;
        m_tasks.start(Slot::surface, applySurface(surface));
    } else if (turned) {
        focusEditor();
    }
    // Everything that decides how focus looks. The pointer is included so that a new session gets
    // focus applied even when the settings are the same.
    auto focus = std::make_tuple(session ? std::optional<Uuid>(session->pointerID()) : std::nullopt,
        m_env.settings->boolValue(focusKey, false), m_env.settings->doubleValue(focusFadeKey, DeskSettings::defaultFocusFade),
        session ? session->showsRich().get() : false);
    if (focus != m_focusKey) {
        m_focusKey = focus;
        applyFocus();
    }
    findsInSourceEditor.set(session && effectiveMode() == WindowState::Mode::edit && !session->showsRich().get());
    followInEditor();
}

// Takes neither the alive flag nor a stop source, so the pane's end does not stop the task.
// Whatever the task uses must therefore be owned by it or outlive the pane.
void DocumentDetail::release(Task<void> task)
{
    startDetached(std::move(task), [](Outcome<void> outcome) {
        try {
            outcome.value();
        } catch (const std::exception& error) {
            Logger(LogCategory::open).error("Closing the editor failed: %{public}s", error.what());
        }
    });
}

// The stop source is stored before the start, because a task that ends at once erases its own
// entry. After the pane is gone the callback touches no member; the weak pointer covers a freed
// flag and the value a pane in the middle of its destructor. Cancelled tasks end without a log
// entry.
void DocumentDetail::spawn(Task<void> task)
{
    const auto id = m_nextDetached++;
    m_detached.emplace(id, task.stopSource());
    startDetached(std::move(task), [this, alive = std::weak_ptr<bool>(m_alive), id](Outcome<void> outcome) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        m_detached.erase(id);
        try {
            outcome.value();
        } catch (const Cancelled&) {
        } catch (const std::exception& error) {
            m_log.error("Pane task failed: %{public}s", error.what());
        }
    });
}

}
