/*
 * Renames and moves folders on disk and keeps the library's records in step with them. The two
 * public commands settle the source and target paths, turn down requests that cannot work, and
 * hand over to one shared step that does the move and then updates the library. That step throws
 * before touching the disk when access is lacking. Undo is registered only after it succeeds, as
 * the same command run the other way round.
 */
#include <FileCommands/FileCommands.h>

#include <FileCommands/DiskSteps.h>
#include <FileCommands/FileCommandError.h>
#include <FileCommands/FileNames.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

fs::path freeFolderName(const fs::path& candidate)
{
    return keepBothURL(candidate);
}

bool folderVolumesMatch(fs::path first, fs::path second)
{
    return sameVolume(first, second);
}

}

Task<void> FileCommands::renameFolder(fs::path folder, std::string name, UndoManager* undoManager)
{
    auto trimmed = trimmedName(name);
    if (!isUsableName(trimmed))
        throw FileCommandError::invalidName();
    folder = standardizedPath(folder);
    auto previous = folder.filename().string();
    // Compared after trimming, so a name that differs only by what trimming removes changes
    // nothing and leaves no undo entry.
    if (trimmed == previous)
        co_return;
    auto target = folder.parent_path() / trimmed;
    co_await moveFolderOnDisk(folder, target);
    // Renaming /a/Old to New registers a rename of /a/New back to Old.
    registerUndo(undoManager, "Rename Folder", [this, target, previous] { return renameFolder(target, previous, nullptr); });
}

Task<void> FileCommands::moveFolder(fs::path folder, fs::path destination, bool keepBoth, UndoManager* undoManager)
{
    auto source = standardizedPath(folder);
    auto target = standardizedPath(destination);
    auto parent = source.parent_path();
    if (parent == target)
        co_return;
    // The slash is added so that /a/bc does not count as lying inside /a/b.
    if (target == source || target.string().starts_with(source.string() + "/"))
        throw FileCommandError::failed("A folder cannot be moved into itself.");
    // Settled before the destination is granted, so a refused move leaves no new grant behind.
    if (!co_await onWorker(m_pool, &folderVolumesMatch, source, target))
        throw FileCommandError::otherDrive();
    grantDestination(target);
    auto moved = target / source.filename();
    if (keepBoth)
        moved = co_await onWorker(m_pool, &freeFolderName, moved);
    co_await moveFolderOnDisk(source, moved);
    registerUndo(undoManager, "Move Folder", [this, moved, parent] { return moveFolder(moved, parent, false, nullptr); });
}

Task<void> FileCommands::moveFolderOnDisk(fs::path from, fs::path to)
{
    // A granted root whose parent lies outside every grant cannot be renamed or moved.
    if (!canChangeFiles(from.string()))
        throw FileCommandError::noFolderAccess();
    if (!m_library.grantURL(from))
        throw FileCommandError::noFolderAccess();
    // Sessions end while the files still lie under their old paths.
    m_library.finishAllSessions();
    co_await onWorker(m_pool, &guardedMove, from, to);
    // Each pointer is relinked on its own, so one that fails does not keep the others on their old
    // paths.
    auto relinks = m_library.relocateFolder(from, to);
    for (const auto& [pointer, url] : relinks) {
        try {
            m_library.relink(pointer, url);
        } catch (...) {
        }
    }
    m_library.restartFolderWatchers();
    m_library.refreshAfterFileCommand(std::nullopt);
}

}
