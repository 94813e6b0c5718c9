/*
 * Restores a file to an earlier version and gives a name to its current contents. File access runs
 * on the worker pool, inside the bookmark scope of the file's location. A restore first keeps what
 * is in the file, then writes only over those same contents, and records itself after the write
 * has succeeded. Both operations rely on the version list being newest first, and throw
 * AppModel::RestoreError when there is no history store.
 */
#include <HistoryViews/VersionOperations.h>

#include <AppModel/AppModel.h>
#include <FileAccessKit/Bookmarks.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKit/WorkerPool.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> bytesOf(const std::string& text)
{
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::string textOf(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// The paths are taken by value because the call runs on a worker and shouldn't depend on the
// caller's objects.
std::vector<std::uint8_t> readScoped(fs::path url, fs::path scope)
{
    return Bookmarks::withAccess(scope, [&] { return CoordinatedFile::read(url); });
}

SafeWrite::Result writeScoped(std::vector<std::uint8_t> bytes, fs::path url, fs::path scope,
    std::vector<std::uint8_t> expected)
{
    return Bookmarks::withAccess(scope, [&] { return replaceIfUnchanged(bytes, url, expected); });
}

}

SafeWrite::Result replaceIfUnchanged(std::span<const std::uint8_t> bytes, const fs::path& url,
    std::span<const std::uint8_t> expected)
{
    // The expected contents are passed on as their SHA-256 digest, against which the write can
    // tell whether the file has changed.
    return SafeWrite::write(bytes, url, sha256Digest(expected));
}

// The pointer is rethrown to find the type of the error. Only the changed code promises that
// nothing was written; other errors get the general message.
std::string restoreFailureMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const AppModel::RestoreError& failure) {
        if (failure.code() == AppModel::RestoreError::Code::changed)
            return "The file changed while restoring. Nothing was written. Try again.";
    } catch (...) {
    }
    return "This version could not be restored.";
}

VersionOperations::VersionOperations(HistoryAccess& history)
    : m_history(history)
    , m_undo(restoreFailureMessage)
{
}

VersionOperations::~VersionOperations() = default;

Task<std::vector<std::uint8_t>> VersionOperations::readFile(FileLocation location)
{
    co_return co_await onWorker(m_history.pool(), readScoped, location.url, location.scopeURL);
}

Task<void> VersionOperations::restore(FileVersion version, FileLocation location, UndoManager* undoManager)
{
    if (!m_history.store())
        throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
    auto restored = co_await m_history.data(version);
    auto current = co_await readFile(location);
    // The present text goes into the history before it is overwritten, so the newest version
    // listed next is the one an undo returns to.
    co_await m_history.keep(location.pointerID, textOf(current), location.url);

    std::optional<FileVersion> undoTo;
    auto listed = co_await m_history.versions(location.pointerID);
    if (!listed.empty())
        undoTo = listed.front();

    // The bytes read above are the expected contents. If another program writes the file in
    // between, the restore ends with the changed error instead of overwriting that text.
    auto result = co_await onWorker(m_history.pool(), writeScoped, bytesOf(restored), location.url,
        location.scopeURL, std::move(current));
    if (result.kind != SafeWrite::Result::Kind::written)
        throw AppModel::RestoreError(AppModel::RestoreError::Code::changed);

    // Recorded only after the write, so a refused write leaves no restore entry. The values are
    // captured by copy, as the job runs on a worker.
    auto record = [store = m_history.store(), version, fileName = location.url.filename().string(),
                      path = location.url.string(), date = m_history.clock().date()] {
        store->restore(version, fileName, path, date);
    };
    co_await onWorker(m_history.pool(), std::move(record));

    // There is nothing to undo if the file already had the restored contents, which equal hashes
    // show. The undo itself passes no manager and so stops here too.
    if (!undoTo || undoTo->hash == version.hash || !undoManager)
        co_return;
    // The undo is a full restore of its own and registers no redo.
    m_undo.registerUndo(*undoManager, "Restore Version", [this, target = *undoTo, location] {
        return restore(target, location, nullptr);
    });
}

Task<void> VersionOperations::nameCurrentVersion(std::string name, FileLocation location)
{
    if (!m_history.store())
        throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
    auto current = co_await readFile(location);
    auto& recorder = m_history.recorder();
    if (recorder.hasStore()) {
        // The file's present text is recorded and the queue drained before the list is read, so
        // that the name goes to the version holding this text and not to an older one.
        recorder.finishSession(location.pointerID);
        recorder.enqueue(HistoryRecorder::recordingJob(textOf(current), location.pointerID, VersionSource::saved,
            location.url.filename().string(), location.url.string(), m_history.clock().date()));
    }
    co_await m_history.drained();

    std::vector<FileVersion> listed;
    try {
        listed = co_await m_history.versions(location.pointerID);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
    }
    if (listed.empty())
        throw AppModel::RestoreError(AppModel::RestoreError::Code::noHistory);
    co_await m_history.name(listed.front().id, std::move(name));
}

Subscription VersionOperations::observeUndoFailures(UndoFailureListener listener)
{
    return m_undo.observeFailures(std::move(listener));
}

}
