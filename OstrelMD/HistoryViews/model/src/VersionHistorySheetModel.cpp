/*
 * Holds the state behind a sheet that lists one file's versions, previews one and lets the user
 * restore, name or copy it. Loading the list settles the selection, the selection loads a preview
 * into m_shown, and the preview then marks what changed since the next older version. The steps
 * are coroutines started on m_tasks, and listeners are told through changed(). m_versions is taken
 * as newest first. m_shown can lag behind m_selection while a preview loads, so restoring, naming
 * and copying work from m_shown.
 */
#include <HistoryViews/VersionHistorySheetModel.h>

#include <FileAccessKit/DecodedText.h>
#include <PlatformKit/Settings.h>

#include <unicode/calendar.h>

#include <algorithm>

namespace ostrel {

namespace {

std::string decodedText(const std::string& bytes)
{
    // The preview and the older text it is compared with both pass through here, so the comparison
    // is between decoded texts and not raw bytes.
    return DecodedText::decode(std::string_view(bytes)).text();
}

}

// m_self holds a pointer to this model. Callbacks that may outlive the model keep a weak reference
// to it and do nothing once it is gone.
VersionHistorySheetModel::VersionHistorySheetModel(HistoryAccess& history, Settings& settings, FileLocation location,
    std::optional<Editor> editor, RestoreAction restore, PageFactory makePage)
    : m_history(history)
    , m_settings(settings)
    , m_location(std::move(location))
    , m_editor(std::move(editor))
    , m_restore(std::move(restore))
    , m_makePage(std::move(makePage))
    , m_self(std::make_shared<VersionHistorySheetModel*>(this))
    , m_tasks(history.pool())
{
}

// The coroutines on m_tasks use this object's members, so they are cancelled before the members
// go. A restore in progress is detached and isn't among them.
VersionHistorySheetModel::~VersionHistorySheetModel()
{
    m_tasks.cancelAll();
}

Subscription VersionHistorySheetModel::observeChanges(std::function<void()> listener)
{
    // Keys count upwards and aren't reused, so a late unsubscribe can't remove somebody else's
    // listener.
    auto key = m_nextListener++;
    m_listeners.emplace(key, std::move(listener));
    return Subscription([self = std::weak_ptr<VersionHistorySheetModel*>(m_self), key] {
        if (auto alive = self.lock())
            (*alive)->m_listeners.erase(key);
    });
}

void VersionHistorySheetModel::changed()
{
    // The loop runs over a copy because a listener may subscribe or unsubscribe while it is
    // called. One removed during the round is still called in that round.
    auto listeners = m_listeners;
    for (auto& [key, listener] : listeners)
        listener();
}

void VersionHistorySheetModel::open()
{
    m_tasks.start(loadTask, loadVersions(std::nullopt));
}

// Reads the list again and settles the selection. A given id is selected as it is; otherwise the
// present selection stays if it is still listed, and if not the newest version is taken, or none
// when the list is empty.
Task<void> VersionHistorySheetModel::loadVersions(std::optional<Uuid> selecting)
{
    if (!m_history.store()) {
        m_loaded = true;
        changed();
        co_return;
    }
    // The editor is asked to save only if it holds the very file whose versions are shown.
    if (m_editor && m_editor->pointerID == m_location.pointerID && m_editor->saveIfEdited) {
        try {
            co_await m_editor->saveIfEdited();
        } catch (const Cancelled&) {
            // Cancellation is passed on; the catch-all below would swallow it and the load would
            // carry on.
            throw;
        } catch (...) {
            // The versions are read whatever became of the save.
        }
    }
    // The order matters: the session is finished, the pending work drained, and only then is the
    // list read. An earlier read could miss the text that was just saved.
    m_history.recorder().finishSession(m_location.pointerID);
    co_await m_history.drained();
    try {
        m_versions = co_await m_history.versions(m_location.pointerID);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // A failed read counts as loaded with an empty list, so the sheet doesn't wait for ever.
        m_versions.clear();
    }
    m_loaded = true;

    auto listed = [this](const Uuid& id) {
        return std::any_of(m_versions.begin(), m_versions.end(), [&](const FileVersion& version) { return version.id == id; });
    };
    if (selecting)
        select(selecting);
    else if (!m_selection || !listed(*m_selection))
        select(m_versions.empty() ? std::nullopt : std::optional<Uuid>(m_versions.front().id));
    changed();
}

// Groups afresh from the clock on every call, so "Today" follows the date. Without a calendar
// there are no days at all.
std::vector<VersionDay> VersionHistorySheetModel::days() const
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status) || !calendar)
        return {};
    return VersionDay::group(m_versions, m_history.clock().date(), *calendar);
}

std::optional<FileVersion> VersionHistorySheetModel::restoredFromVersion(const FileVersion& version) const
{
    if (!version.restoredFrom)
        return std::nullopt;
    for (const auto& listed : m_versions) {
        if (listed.id == *version.restoredFrom)
            return listed;
    }
    // The source of a restore need not be in the list any more; the caller then gets nothing.
    return std::nullopt;
}

std::optional<FileVersion> VersionHistorySheetModel::previousVersion(const Uuid& id) const
{
    for (std::size_t index = 0; index < m_versions.size(); ++index) {
        if (m_versions[index].id != id)
            continue;
        // The next index is the next older version: in the list C, B, A the previous version of C
        // is B, and A has none.
        if (index + 1 < m_versions.size())
            return m_versions[index + 1];
        return std::nullopt;
    }
    return std::nullopt;
}

bool VersionHistorySheetModel::isShowingNewest() const
{
    return m_shown && !m_versions.empty() && m_versions.front().id == m_shown->version.id;
}

void VersionHistorySheetModel::select(std::optional<Uuid> id)
{
    bool same = id == m_selection;
    m_selection = std::move(id);
    // Selecting the version already shown only notifies. If its preview failed, m_shown still
    // holds another version or nothing, so selecting it again retries the read. An empty selection
    // also gets here, and loadPreview then clears the preview.
    if (!same || !m_shown || !m_selection || m_shown->version.id != *m_selection)
        m_tasks.start(previewTask, loadPreview());
    changed();
}

bool VersionHistorySheetModel::showChanges() const
{
    return m_settings.boolValue(showChangesKey, true);
}

void VersionHistorySheetModel::setShowChanges(bool on)
{
    if (on == showChanges())
        return;
    // The setting is stored before the marks are started, as updateChangeMarks reads it back.
    m_settings.setBool(showChangesKey, on);
    startChangeMarks();
    changed();
}

bool VersionHistorySheetModel::loadRemoteImages() const
{
    return m_settings.boolValue(loadRemoteImagesKey, true);
}

Task<void> VersionHistorySheetModel::loadPreview()
{
    auto clear = [this] {
        if (!m_shown)
            return;
        m_shown.reset();
        startChangeMarks();
        changed();
    };
    if (!m_history.store() || !m_selection) {
        clear();
        co_return;
    }
    auto found = std::find_if(m_versions.begin(), m_versions.end(),
        [&](const FileVersion& version) { return version.id == *m_selection; });
    if (found == m_versions.end()) {
        clear();
        co_return;
    }
    // A copy is needed, because m_versions may be replaced while the data is awaited and the
    // iterator would then dangle.
    FileVersion version = *found;
    std::string bytes;
    try {
        bytes = co_await m_history.data(version);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // The version shown before stays in place, so m_selection and m_shown differ after a
        // failed read.
        m_message = "This version could not be read.";
        changed();
        co_return;
    }
    auto text = decodedText(bytes);
    // The page is made at the first preview and then kept. Without a factory the text is still
    // shown in m_shown, but nothing is presented or marked.
    if (!m_page && m_makePage)
        m_page = m_makePage();
    ReaderDocument document { text, "history-" + version.id.toString(), m_location.url };
    m_shown = Shown { version, document, text };
    changed();
    // The marks go to the page once it shows this version: marks sent before are lost.
    if (m_page)
        co_await m_page->present(std::move(document));
    startChangeMarks();
}

void VersionHistorySheetModel::startChangeMarks()
{
    m_tasks.start(changesTask, updateChangeMarks());
}

// Clears the old marks, then compares the shown text with the next older version and marks the
// changed lines. The oldest version has nothing to compare with and stays unmarked.
Task<void> VersionHistorySheetModel::updateChangeMarks()
{
    if (!m_page || !m_shown)
        co_return;
    Shown kept = *m_shown;
    // Clearing comes before the setting is checked, so switching the marks off also removes those
    // on the page.
    co_await m_page->clearChanges();
    if (!showChanges())
        co_return;
    auto base = previousVersion(kept.version.id);
    if (!base || !m_history.store())
        co_return;
    std::string baseBytes;
    try {
        baseBytes = co_await m_history.data(*base);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return;
    }
    auto result = co_await LineDiff::compareInBackground(decodedText(baseBytes), kept.text);
    // Another version may have been shown or the switch turned off during the waits. Marks worked
    // out for the earlier text would then land on the wrong lines.
    if (!m_shown || !(*m_shown == kept) || !showChanges() || !m_page)
        co_return;
    co_await m_page->markChanges(std::move(result.changedLines));
}

std::string VersionHistorySheetModel::restoreTitle() const
{
    return isShowingNewest() ? "This Is the Current Version" : "Restore This Version";
}

void VersionHistorySheetModel::restoreShown()
{
    if (!m_shown || !restoreEnabled())
        return;
    // Set before the work starts and cleared only on failure or after the reload.
    m_restoring = true;
    changed();
    if (!m_restore) {
        m_tasks.start(restoreTask, reloadAfterRestore());
        return;
    }
    // The restore runs on its own: closing the sheet must not cut it off between its write and
    // its record.
    startDetached(m_restore(m_shown->version),
        [self = std::weak_ptr<VersionHistorySheetModel*>(m_self)](Outcome<std::optional<std::string>> outcome) {
            auto alive = self.lock();
            if (!alive)
                return;
            auto* sheet = *alive;
            // There are three outcomes: an empty value means success, a string is the message to
            // show, and no value means that the restore threw.
            std::optional<std::string> failure;
            if (outcome.hasValue())
                failure = outcome.value();
            else
                failure = "This version could not be restored.";
            if (failure) {
                sheet->m_message = std::move(failure);
                sheet->m_restoring = false;
                sheet->changed();
                return;
            }
            sheet->m_tasks.start(restoreTask, sheet->reloadAfterRestore());
        });
}

Task<void> VersionHistorySheetModel::reloadAfterRestore()
{
    co_await loadVersions(std::nullopt);
    // loadVersions keeps a selection that is still listed, which would be the version just
    // restored from. The new entry at the top has to be selected explicitly.
    select(m_versions.empty() ? std::nullopt : std::optional<Uuid>(m_versions.front().id));
    m_restoring = false;
    changed();
}

void VersionHistorySheetModel::beginNaming()
{
    if (!m_shown)
        return;
    m_nameText = m_shown->version.name.value_or("");
    // The version is copied, so the name goes to it even if another one is shown before the prompt
    // is answered.
    m_naming = m_shown->version;
    changed();
}

void VersionHistorySheetModel::saveName(std::optional<std::string> name)
{
    if (!m_naming)
        return;
    auto version = *m_naming;
    m_naming.reset();
    changed();
    m_tasks.start(nameTask, applyName(std::move(name), std::move(version)));
}

void VersionHistorySheetModel::cancelNaming()
{
    m_naming.reset();
    changed();
}

Task<void> VersionHistorySheetModel::applyName(std::optional<std::string> name, FileVersion version)
{
    if (m_history.store()) {
        try {
            co_await m_history.name(version.id, std::move(name));
        } catch (const Cancelled&) {
            throw;
        } catch (...) {
            // An unknown version or a failed save changes nothing; the list is read again anyway.
        }
    }
    co_await loadVersions(version.id);
    // Selecting a version that is already shown doesn't load it again, so m_shown would keep the
    // old name. Its version is therefore replaced from the fresh list.
    if (!m_shown || m_shown->version.id != version.id)
        co_return;
    for (const auto& listed : m_versions) {
        if (listed.id == version.id) {
            m_shown->version = listed;
            changed();
            break;
        }
    }
}

void VersionHistorySheetModel::makeCopy()
{
    if (!m_shown)
        return;
    m_copyName = VersionCopy::defaultName(m_shown->version);
    // The decoded text is offered at once; readCopy replaces it with the stored bytes when they
    // arrive. If that read fails, the decoded text remains.
    m_copying = VersionCopy { m_shown->text };
    changed();
    m_tasks.start(copyTask, readCopy(m_shown->version));
}

Task<void> VersionHistorySheetModel::readCopy(FileVersion version)
{
    if (!m_history.store())
        co_return;
    std::string bytes;
    try {
        bytes = co_await m_history.data(version);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return;
    }
    // Copying may have been finished during the read; storing the bytes now would start it again.
    if (!m_copying)
        co_return;
    m_copying = VersionCopy { std::move(bytes) };
    changed();
}

std::optional<std::string> VersionHistorySheetModel::textToCopy() const
{
    if (!m_shown)
        return std::nullopt;
    return m_shown->text;
}

void VersionHistorySheetModel::finishCopying()
{
    m_copying.reset();
    m_tasks.cancel(copyTask);
    changed();
}

void VersionHistorySheetModel::dismissMessage()
{
    m_message.reset();
    changed();
}

}
