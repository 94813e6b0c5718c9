#include <DocumentView/DocumentDetail.h>
#include <DocumentView/ReaderDrawing.h>

#include <AppModel/StoredAppearance.h>
#include <RenderKit/RichTextController.h>

#include <algorithm>

namespace ostrel {

DocumentDetail::EditorLook DocumentDetail::editorLook() const
{
    StoredAppearance appearance(*m_env.settings);
    EditorLook look;
    look.focus = m_env.settings->boolValue(focusKey, false);
    look.fade = m_env.settings->doubleValue(focusFadeKey, DeskSettings::defaultFocusFade);
    look.fontSize = appearance.fontSize();
    look.font = editorFontFromRawValue(appearance.editorFont()).value_or(EditorFont::sfMono);
    return look;
}

Task<void> DocumentDetail::editorTask(EditorKey key)
{
    // 1. Another document, or none: the editor goes (to the desk when it is there).
    if (auto session = editor.get(); session && session->pointerID() != key.pointerID) {
        // Keys handed to the rich-text page before the pane turned are in its text a moment later.
        if (!session->atDesk().get() && !session->closeNeedsChoice() && session->showsRich().get())
            co_await session->takeKeysOnTheirWay();
        if (session->atDesk().get()) {
            session->closesWithDesk = true;
            m_editorState = {};
            editor.set(nullptr);
        } else if (session->closeNeedsChoice()) {
            // The document is gone from the pane (it failed to load again, say) while the editor
            // holds edits that closing would drop: ask, and keep the editor until answered.
            if (!closePrompt.get())
                closePrompt.set(ClosePrompt { session->pointerID(), session->url().filename().string(), documentID.get() });
            co_return;
        } else {
            auto* library = m_env.library;
            co_await session->close();
            library->finishSession(session->pointerID());
            if (editor.get() == session) {
                m_editorState = {};
                editor.set(nullptr);
            }
        }
    }
    // 2. Open one when wanted.
    if (!key.wanted || editor.get() || !state.get().isLoaded())
        co_return;
    auto location = state.get().location;
    auto look = editorLook();
    StoredAppearance appearance(*m_env.settings);
    double fontSize = std::clamp(appearance.fontSize(), StoredAppearance::minimumFontSize, StoredAppearance::maximumFontSize);
    bool autosave = m_env.settings->boolValue(autosaveKey, true);
    std::shared_ptr<EditorSession> opened;
    try {
        opened = co_await m_env.openEditor(location, look.font, fontSize, autosave, state.get().document.markdown);
    } catch (const Cancelled&) {
        throw;
    } catch (const std::exception& error) {
        m_log.error("Editor could not open: %{public}s", error.what());
    }
    if (!opened) {
        // Typing kept for it has nowhere to go.
        if (const auto& kept = heldTyping->kept(); kept && kept->document == location.pointerID)
            heldTyping->giveUp();
        co_return;
    }
    const auto* now = state.get().loadedLocation();
    if (!now || now->pointerID != location.pointerID || editor.get()) {
        // The user moved on meanwhile: this editor is never shown.
        co_await opened->close();
        co_return;
    }
    connectEditor(opened);
    editor.set(opened);
    // Beside the reader the source starts where the reader stands, the document's reading
    // position: the reader's report of it may have come before this editor could follow it.
    std::optional<std::int64_t> line;
    try {
        if (auto position = library().store().readingPosition(location.pointerID))
            line = position->line;
    } catch (const std::exception&) {
        // Without its reading position the source starts at its top.
    }
    m_sync->editorOpened(line);
}

std::shared_ptr<EditorSession> DocumentDetail::editorLeftFor(const Uuid& pointer) const
{
    const auto* shown = state.get().loadedLocation();
    auto open = editor.get();
    if (!shown || shown->pointerID == pointer || !open || open->pointerID() != shown->pointerID || open->atDesk().get())
        return nullptr;
    return open;
}

Task<bool> DocumentDetail::turnsFromShownDocument(Uuid pointer, int token)
{
    auto edited = editorLeftFor(pointer);
    if (!edited)
        co_return true;
    // The rich-text page tells its edits a moment after the keys reach it.
    if (!edited->closeNeedsChoice() && edited->showsRich().get()) {
        co_await edited->takeKeysOnTheirWay();
        if (!isCurrent(token))
            co_return false;
        edited = editorLeftFor(pointer);
        if (!edited)
            co_return true;
    }
    if (!edited->closeNeedsChoice())
        co_return true;
    // The pane stays where it is, as when the edits were there at the switch: the answer goes on.
    session().reader().setDocumentImageLoader(nullptr);
    documentID.set(edited->pointerID());
    closePrompt.set(ClosePrompt { edited->pointerID(), edited->url().filename().string(), pointer });
    co_return false;
}

void DocumentDetail::followShownHalf(WindowState::Mode before, WindowState::Mode now)
{
    using Mode = WindowState::Mode;
    // The half that was shown leads: the one that comes beside it, or in its place, opens at the
    // same place. Read to Edit leaves the editor where the person left it.
    if (now != Mode::split && !(before == Mode::edit && now == Mode::read))
        return;
    auto session = loadedEditor();
    // An editor still opening goes to the reader's place itself once it is there.
    if (!state.get().loadedLocation() || !session || session->atDesk().get())
        return;
    if (before == Mode::edit) {
        // The rich-text page tells its place as it gives way to the source (applySurface).
        if (session->showsRich().get()) {
            beginPlacing(session->pointerID());
            return;
        }
        auto line = session->controller().topLine();
        if (!line)
            return;
        if (now == Mode::split)
            m_sync->editorDidScroll(static_cast<std::int64_t>(*line));
        else
            scrollReaderTo(*line);
        return;
    }
    followReadingPosition();
}

void DocumentDetail::followRichPage(std::optional<std::size_t> line)
{
    const auto mode = effectiveMode();
    // The reader's scroll to the page's place, started now or once the reader shows, ends the placing.
    m_placingAwaitsReader = placingHalves.get() && line && mode != WindowState::Mode::edit;
    switch (mode) {
    case WindowState::Mode::split:
        if (line)
            m_sync->bothTo(static_cast<std::int64_t>(*line));
        else
            followReadingPosition();
        break;
    case WindowState::Mode::read:
        if (line)
            scrollReaderTo(*line);
        break;
    case WindowState::Mode::edit:
        break;
    }
    // Nothing more takes the halves anywhere: no reader scroll began, nor waits for the reader to show.
    const bool readerWaited = m_placingAwaitsReader && mode == WindowState::Mode::read && !m_readerShown;
    if (!readerWaited && (m_placingAwaitsReader || !line || mode == WindowState::Mode::edit))
        endPlacing();
}

std::function<void()> DocumentDetail::placedByThisScroll()
{
    if (!std::exchange(m_placingAwaitsReader, false))
        return [] {};
    return [this, alive = std::weak_ptr<bool>(m_alive), placing = m_placing] {
        auto living = alive.lock();
        if (!living || !*living || placing != m_placing)
            return;
        // The page is at the place but still shows the one before until it draws again: the
        // halves are placed once it has.
        startDetached(session().reader().untilDrawn(), [this, alive, placing](Outcome<void>) {
            if (auto still = alive.lock(); still && *still && placing == m_placing)
                endPlacing();
        });
    };
}

void DocumentDetail::beginPlacing(const Uuid& pointer)
{
    ++m_placing;
    m_placingFor = pointer;
    m_placingAwaitsReader = false;
    placingHalves.set(true);
}

void DocumentDetail::endPlacing()
{
    m_placingFor.reset();
    m_placingAwaitsReader = false;
    placingHalves.set(false);
}

void DocumentDetail::followReadingPosition()
{
    const auto* location = state.get().loadedLocation();
    if (!location)
        return;
    try {
        auto position = library().store().readingPosition(location->pointerID);
        m_sync->editorToReader(position ? position->line : 0);
    } catch (const std::exception&) {
        // Without its reading position the source stays where it was.
    }
}

void DocumentDetail::scrollReaderTo(std::size_t line)
{
    if (!m_readerShown) {
        m_readerPlaceWhenShown = line;
        return;
    }
    m_readerPlaceWhenShown.reset();
    startDetached(session().reader().scroll(ReaderAnchor { static_cast<int>(line), 0 }),
        [placed = placedByThisScroll()](Outcome<void>) { placed(); });
}

void DocumentDetail::setReaderShown(bool shown)
{
    m_readerShown = shown;
    if (shown && m_readerPlaceWhenShown)
        scrollReaderTo(*m_readerPlaceWhenShown);
}

void DocumentDetail::connectEditor(const std::shared_ptr<EditorSession>& session)
{
    // The conflict banner follows the editor's state; a save refused because the file is in the
    // Trash says why again, also when that banner was dismissed.
    std::weak_ptr<EditorSession> observed = session;
    m_editorState = session->state().observe([this, observed](const SaveState& saveState) {
        if (saveState.kind == SaveState::Kind::conflict) {
            this->session().raise(Banner::conflict());
        } else if (const auto* banner = this->session().currentBanner(); banner && banner->kind == Banner::Kind::conflict) {
            this->session().clearBanner();
        }
        auto living = observed.lock();
        if (saveState.kind == SaveState::Kind::failed && living && living->isInTrash())
            this->session().raise(Banner::inTrash());
    });
    const auto location = state.get().location;
    const auto pointer = session->pointerID();
    // The edited text shows in the reader while the pane still holds that document.
    session->onPreview = [this, alive = std::weak_ptr<bool>(m_alive), location](const SharedText& text) {
        auto living = alive.lock();
        if (!living || !*living)
            return;
        const auto* loaded = state.get().loadedLocation();
        if (!loaded || loaded->pointerID != location.pointerID)
            return;
        auto shown = *loaded;
        state.set(LoadState::loaded(shown, ReaderDocument { text, shown.pointerID.toString(), shown.url }, std::nullopt));
        // A short text's outline comes from the page soon enough: none made of a longer one before replaces it.
        if (text.size() >= ReaderDrawing::longDocument)
            m_editedOutline.textChanged(text, shown.pointerID);
        else
            m_editedOutline.stop();
    };
    m_sync->scrollReader = [this, reader = &this->session().reader(), alive = std::weak_ptr<bool>(m_alive)](ReaderAnchor anchor) {
        // A page busy drawing scrolls late; its report of the scroll comes after that, not after the ask.
        startDetached(reader->scroll(anchor), [this, alive, placed = placedByThisScroll()](Outcome<void>) {
            if (auto living = alive.lock(); living && *living) {
                m_sync->readerScrolled();
                placed();
            }
        });
    };
    m_sync->isEnabled = effectiveMode() == WindowState::Mode::split;
    // The history records the file where it is now: the session follows its moves.
    std::weak_ptr<EditorSession> weak = session;
    // What the user saved is what the user has read: the library does not call it changed since.
    // The session hashed and copied the bytes on its worker: a long file is neither hashed nor copied here.
    session->onSaved = [library = m_env.library, pointer, weak](EditorSession::WrittenBytes bytes, bool isExplicit) {
        if (auto living = weak.lock()) {
            ContentDigest digest { hexString(bytes.sha256), std::int64_t(bytes.data.size()) };
            library->recordWritten(pointer, digest, std::move(bytes.data), living->url(), isExplicit);
        }
    };
    session->onReadFromDisk = [library = m_env.library, pointer, weak](std::string bytes) {
        if (auto living = weak.lock())
            library->recordOpened(pointer, std::move(bytes), living->url());
    };
    if (m_env.applyEditorLook)
        m_env.applyEditorLook(*session, editorLook());
}

Task<void> DocumentDetail::applySurface(SurfaceKey key)
{
    auto session = editor.get();
    if (!session || !key.pointerID || session->pointerID() != *key.pointerID) {
        // No editor of this document: find goes back to the reader.
        co_await this->session().attachRichEditor(nullptr);
        co_return;
    }
    if (key.rich) {
        StoredAppearance appearance(*m_env.settings);
        co_await session->showRich(appearance.readerAppearance());
        // A turn back to the source asked for while the text was converted is the one that stands.
        if (!session->showsRich().get())
            co_return;
        auto* controller = m_env.richController ? m_env.richController(*session) : nullptr;
        if (controller) {
            controller->onEscape = [this, alive = std::weak_ptr<bool>(m_alive)] {
                if (auto living = alive.lock(); living && *living)
                    this->session().handle(ReaderEvent { ReaderEvent::Escape {} });
            };
            co_await this->session().attachRichEditor(controller);
        }
    } else {
        const bool leavesRich = session->showsRich().get();
        try {
            co_await this->session().attachRichEditor(nullptr);
            co_await session->showSource();
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            // The turn failed: nothing takes the halves to the page's place.
            endPlacing();
            throw;
        }
        if (leavesRich && editor.get() == session)
            followRichPage(session->richTopLineLeft());
        else if (placingHalves.get())
            endPlacing();
    }
    if (editor.get() == session)
        focusEditor();
    refreshTasks();
}

void DocumentDetail::focusEditor()
{
    // The user turned to the editor: what is typed next goes into the text.
    auto session = editor.get();
    if (!session || effectiveMode() == WindowState::Mode::read || session->atDesk().get() || !m_env.focusEditor)
        return;
    m_env.focusEditor(*session);
}

void DocumentDetail::applyFocus()
{
    auto session = editor.get();
    if (session && m_env.applyEditorLook)
        m_env.applyEditorLook(*session, editorLook());
}

void DocumentDetail::leaveShownThen(std::function<void()> next)
{
    spawn(leaveShown(std::move(next)));
}

Task<void> DocumentDetail::leaveShown(std::function<void()> next)
{
    auto shown = [this]() -> std::shared_ptr<EditorSession> {
        auto session = editor.get();
        return session && !session->atDesk().get() && session->pointerID() == documentID.get() ? session : nullptr;
    };
    // The rich-text page tells its edits a moment after the keys reach it.
    if (auto session = shown(); session && !session->closeNeedsChoice() && session->showsRich().get())
        co_await session->takeKeysOnTheirWay();
    auto session = shown();
    // A question already up is answered first; the new document then asks for itself.
    if (!session || !session->closeNeedsChoice() || closePrompt.get()) {
        next();
        co_return;
    }
    ClosePrompt prompt { session->pointerID(), session->url().filename().string(), documentID.get() };
    m_afterLeaving.emplace(prompt, std::move(next));
    closePrompt.set(prompt);
}

std::function<void()> DocumentDetail::takeAfterLeaving(const ClosePrompt& prompt)
{
    auto waiting = std::exchange(m_afterLeaving, std::nullopt);
    return waiting && waiting->first == prompt ? std::move(waiting->second) : nullptr;
}

void DocumentDetail::answerClosePrompt(EditorSession::CloseChoice choice)
{
    auto prompt = closePrompt.get();
    if (!prompt)
        return;
    closePrompt.set(std::nullopt);
    if (choice == EditorSession::CloseChoice::cancel) {
        m_afterLeaving.reset();
        // Edits made after the pane had turned to the next document (typed as it was handed over):
        // Cancel turns it back to the edited one, whose editor kept them.
        if (auto session = editor.get(); session && session->pointerID() == prompt->pointer && documentID.get() != prompt->pointer)
            setDocument(prompt->pointer);
        keepSelection();
        return;
    }
    spawn(finishClosePrompt(*prompt, choice));
}

void DocumentDetail::keepSelection()
{
    // The window has moved its selection already: it is told every time, the same document as at
    // the last answer too, which an unchanged value would not be.
    keptSelection.set(std::nullopt);
    keptSelection.set(documentID.get());
}

Task<void> DocumentDetail::finishClosePrompt(ClosePrompt prompt, EditorSession::CloseChoice choice)
{
    auto session = editor.get();
    bool closed = true;
    if (session && session->pointerID() == prompt.pointer) {
        auto* library = m_env.library;
        closed = co_await session->close(choice);
        if (closed) {
            library->finishSession(prompt.pointer);
            if (editor.get() == session) {
                m_editorState = {};
                editor.set(nullptr);
            }
        }
    }
    auto after = takeAfterLeaving(prompt);
    if (!closed) {
        // A save that did not succeed keeps the document and its edits, and says why.
        if (session && choice == EditorSession::CloseChoice::save)
            tellSaveFailure(*session);
        keepSelection();
        co_return;
    }
    if (after) {
        after();
        if (documentID.get() != prompt.pointer)
            co_return;
    }
    if (prompt.pendingSelection != documentID.get()) {
        setDocument(prompt.pendingSelection);
        co_return;
    }
    // The pane had turned to it before the answer: its editor opens now that the old one is gone.
    m_editorKey.reset();
    refreshTasks();
}

}
