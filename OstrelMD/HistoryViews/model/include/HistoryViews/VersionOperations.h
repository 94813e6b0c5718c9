#pragma once

#include <PlatformKit/AsyncUndo.h>

#include <HistoryViews/HistoryAccess.h>

#include <EditorKit/SafeWrite.h>
#include <PlatformKit/Subscription.h>
#include <ProjectKit/FileLocation.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

namespace ostrel {

class UndoManager;

// Writes `bytes` over `url` only while the file still holds `expected` (compared by SHA-256).
// Blocks; throws what SafeWrite::write throws.
SafeWrite::Result replaceIfUnchanged(std::span<const std::uint8_t> bytes, const std::filesystem::path& url,
    std::span<const std::uint8_t> expected);

// The message a window shows for a failed restore: the "changed" text for AppModel::RestoreError
// changed, the generic one for anything else.
std::string restoreFailureMessage(std::exception_ptr error);

// Where a document's file and its version history meet: restoring a version over the file and
// naming the file's current content. Main thread only.
class VersionOperations {
public:
    using UndoFailureListener = AsyncUndo::FailureListener;

    explicit VersionOperations(HistoryAccess& history);
    ~VersionOperations();
    VersionOperations(const VersionOperations&) = delete;
    VersionOperations& operator=(const VersionOperations&) = delete;

    // Keeps the file's current content as a version, then writes `version` over the file when it
    // still holds what was read, records the restore and registers "Restore Version" on
    // `undoManager`. Throws AppModel::RestoreError (noHistory, changed) or the failing step's error.
    Task<void> restore(FileVersion version, FileLocation location, UndoManager* undoManager);
    // Records the file's current content (unless the newest version holds it) and names the newest
    // version. Throws AppModel::RestoreError noHistory, or a read or store error.
    Task<void> nameCurrentVersion(std::string name, FileLocation location);

    // An undo of a restore runs as its own restore; when it fails, every listener hears of it
    // with the undo manager it was registered on, so the window can show the failure.
    Subscription observeUndoFailures(UndoFailureListener listener);

private:
    Task<std::vector<std::uint8_t>> readFile(FileLocation location);

    HistoryAccess& m_history;
    AsyncUndo m_undo;
};

}
