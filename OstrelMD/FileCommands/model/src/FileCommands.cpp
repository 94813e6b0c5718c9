/*
 * Carries out the file commands: each checks that the place may be changed, does the disk work on
 * the worker pool, then tells the library and registers an undo. The library is updated only after
 * the disk step has succeeded, so a failed step leaves its links as they were. Undo steps mostly
 * call the same commands with a null undo manager and thus register no undo of their own. They
 * capture this, as m_undo's failure texts come from failureText and reach listeners through
 * observeUndoFailures.
 */
#include <FileCommands/FileCommands.h>

#include <FileCommands/DiskSteps.h>
#include <FileCommands/FileCommandError.h>
#include <FileCommands/FileNames.h>
#include <FileAccessKit/CoordinatedFile.h>
#include <HistoryKit/HistoryRecorder.h>

#include <sys/stat.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// The bytes kept before a move to the Trash, so that undo can write the file again when the
// Trash was emptied meanwhile. Larger files are not read: the move itself stays instant and
// undo puts the Trash item back.
std::optional<std::string> readForKeeping(const fs::path& url)
{
    struct stat status;
    // A regular file exactly at the limit is still read; one byte more gives nullopt. If stat
    // fails, the read below is left to report the problem.
    if (::stat(url.c_str(), &status) == 0 && S_ISREG(status.st_mode)
        && status.st_size > HistoryRecorder::sizeLimit)
        return std::nullopt;
    auto bytes = CoordinatedFile::read(url, HistoryRecorder::sizeLimit);
    return std::string(bytes.begin(), bytes.end());
}

std::optional<fs::path> trashItem(const fs::path& url)
{
    return coordinatedTrash(url);
}

fs::path freeName(const fs::path& candidate)
{
    return keepBothURL(candidate);
}

void putBack(std::optional<fs::path> source, fs::path formerURL, std::optional<std::string> data)
{
    // Without kept bytes the Trash item is the only source, so it must still be there. The symlink
    // itself is checked, not its target.
    if (!data && (!source || !fs::exists(fs::symlink_status(*source))))
        throw FileCommandError::failed("\u201C" + formerURL.filename().string() + "\u201D is no longer in the Trash.");
    auto bytes = data.value_or(std::string());
    restoreFromTrash(source, formerURL,
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// Lets a task with a result serve as an undo step, which must be a Task<void>.
template<class T>
Task<void> ignoringResult(Task<T> task)
{
    co_await std::move(task);
}

bool volumesMatch(fs::path first, fs::path second)
{
    return sameVolume(first, second);
}

}

FileCommands::FileCommands(FileCommandLibrary& library, WorkerPool& pool)
    : m_library(library)
    , m_pool(pool)
    , m_undo([](std::exception_ptr error) { return failureText(error); })
{
}

FileCommands::~FileCommands() = default;

// Judges the folder that holds the path, so a granted folder does not allow changes to itself.
// With "/docs" granted, "/docs/a.md" and "/docs/sub/a.md" pass, while "/docs" fails.
bool FileCommands::canChangeFiles(const std::optional<std::string>& path)
{
    if (!path)
        return false;
    auto slash = path->rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path->substr(0, slash);
    for (const auto& grant : m_library.grantedFolderPaths()) {
        // The added slash keeps "/docs2" from matching a grant for "/docs".
        if (folder == grant || folder.starts_with(grant + "/"))
            return true;
    }
    return false;
}

// The common gate for commands on a file. It refuses remote files, files outside the granted
// folders, and files whose scope is the file itself rather than a folder.
Task<FileLocation> FileCommands::changeableLocation(Uuid pointer)
{
    auto location = co_await m_library.resolvedLocation(pointer);
    if (location.remote || !canChangeFiles(location.url.string()) || location.scopeURL == location.url)
        throw FileCommandError::noFolderAccess();
    co_return location;
}

Task<void> FileCommands::moveOnDisk(Uuid pointer, FileLocation location, fs::path to)
{
    // Forgetting is a side step: its failure must not stop the move.
    try {
        m_library.forgetSeenFiles(location.url);
    } catch (...) {
    }
    // If the move throws, relink is not reached and the pointer keeps its old place.
    co_await onWorker(m_pool, &guardedMove, location.url, to);
    m_library.relink(pointer, to);
    m_library.refreshAfterFileCommand(std::set<Uuid> { pointer });
}

Task<void> FileCommands::renameFile(Uuid pointer, std::string name, UndoManager* undoManager)
{
    auto location = co_await changeableLocation(pointer);
    auto previous = location.url.filename().string();
    // The old extension is added when the new name has none: "notes.md" renamed to "plan" becomes
    // "plan.md", while "plan.txt" stays as typed.
    auto newName = cleanedFileName(name, pathExtension(previous));
    if (newName == previous)
        co_return;
    auto target = location.url.parent_path() / newName;
    co_await moveOnDisk(pointer, location, target);
    registerUndo(undoManager, "Rename", [this, pointer, previous] { return renameFile(pointer, previous, nullptr); });
}

Task<fs::path> FileCommands::newFolder(std::string name, fs::path parent, UndoManager* undoManager)
{
    auto trimmed = trimmedName(name);
    // Checked before the path is joined, since a name with a slash would lead into another folder.
    if (!isUsableName(trimmed))
        throw FileCommandError::invalidName();
    auto url = standardizedPath(parent) / trimmed;
    if (!canChangeFiles(url.string()))
        throw FileCommandError::noFolderAccess();
    auto grant = m_library.grantURL(url);
    if (!grant)
        throw FileCommandError::noFolderAccess();
    co_await onWorker(m_pool, &createFolder, url, trimmed);
    m_library.rescanFolders();
    registerUndo(undoManager, "New Folder", [this, url, grant = *grant] { return ignoringResult(removeNewFolder(url, grant)); });
    co_return url;
}

Task<bool> FileCommands::removeNewFolder(fs::path folder, fs::path grant)
{
    (void)grant;
    bool removed = co_await onWorker(m_pool, &removeIfOnlyHiddenItems, folder);
    // A folder that was not removed leaves the library's listing valid, so no rescan is needed.
    if (removed)
        m_library.rescanFolders();
    co_return removed;
}

Task<void> FileCommands::trashFile(Uuid pointer, UndoManager* undoManager)
{
    auto location = co_await changeableLocation(pointer);
    // The bytes must be read before the move, while the file is still at its location. A failed
    // read or keep ends the command with the file untouched.
    auto data = co_await onWorker(m_pool, &readForKeeping, location.url);
    if (data)
        co_await m_library.keep(pointer, *data, location.url);
    try {
        m_library.forgetSeenFiles(location.url);
    } catch (...) {
    }
    auto trashed = co_await onWorker(m_pool, &trashItem, location.url);
    // Found in the Trash by where it went, not by an identity that a save may have renewed, so
    // that an open editor follows it there instead of seeing it vanish.
    if (trashed) {
        try {
            m_library.rememberPlace(pointer, *trashed);
        } catch (...) {
        }
    }
    m_library.refreshAfterFileCommand(std::set<Uuid> { pointer });
    registerUndo(undoManager, "Move to Trash",
        [this, pointer, former = location.url, trashed, data] { return putBackFromTrash(pointer, former, trashed, data); });
}

// Puts the file back at its former place, from the Trash item or the kept bytes, and links the
// pointer to it again.
Task<void> FileCommands::putBackFromTrash(Uuid pointer, fs::path formerURL, std::optional<fs::path> trashed,
    std::optional<std::string> data)
{
    auto grant = m_library.grantURL(formerURL);
    if (!grant)
        throw FileCommandError::noFolderAccess();
    std::optional<FileLocation> current;
    try {
        current = co_await m_library.resolvedLocation(pointer);
    } catch (const Cancelled&) {
        // A cancel has to end the task. Other failures to resolve the pointer only leave current
        // empty, so the kept bytes become the one source.
        throw;
    } catch (...) {
    }
    std::optional<fs::path> source;
    if (current)
        source = trashed ? *trashed : current->url;
    co_await onWorker(m_pool, &putBack, source, formerURL, std::move(data));
    m_library.relink(pointer, formerURL);
    m_library.refreshAfterFileCommand(std::set<Uuid> { pointer });
}

void FileCommands::grantDestination(const fs::path& destination)
{
    // canChangeFiles looks at the parent of its argument, so a made-up name is appended to have
    // the destination itself tested.
    if (!canChangeFiles((standardizedPath(destination) / "x").string()))
        m_library.addRoot(destination);
}

Task<void> FileCommands::moveFile(Uuid pointer, fs::path destination, bool keepBoth, UndoManager* undoManager)
{
    auto location = co_await changeableLocation(pointer);
    auto folder = location.url.parent_path();
    // Moving a file into the folder it is already in does nothing and registers no undo.
    if (standardizedPath(folder) == standardizedPath(destination))
        co_return;
    // Comes before grantDestination, so a move refused for another drive adds no root to the
    // library.
    if (!co_await onWorker(m_pool, &volumesMatch, location.url, destination))
        throw FileCommandError::otherDrive();
    grantDestination(destination);
    auto target = standardizedPath(destination) / location.url.filename();
    if (keepBoth)
        target = co_await onWorker(m_pool, &freeName, target);
    co_await moveOnDisk(pointer, location, target);
    registerUndo(undoManager, "Move", [this, pointer, folder] { return moveFile(pointer, folder, false, nullptr); });
}

Task<Uuid> FileCommands::duplicateFile(Uuid pointer, UndoManager* undoManager)
{
    auto location = co_await changeableLocation(pointer);
    // Starts from the "copy" name and numbers it if taken: "a copy.md", then "a copy 2.md".
    auto target = co_await onWorker(m_pool, &freeName, copyURL(location.url));
    co_await onWorker(m_pool, &coordinatedCopy, location.url, target);
    auto copy = m_library.pointerID(target);
    m_library.refreshAfterFileCommand(std::set<Uuid> { copy });
    // Undo moves the copy to the Trash; the source file is not involved.
    registerUndo(undoManager, "Duplicate", [this, copy] { return trashFile(copy, nullptr); });
    co_return copy;
}

void FileCommands::registerUndo(UndoManager* undoManager, std::string name, std::function<Task<void>()> reverse)
{
    // With a null manager nothing is registered, which is how undo steps run.
    if (undoManager)
        m_undo.registerUndo(*undoManager, std::move(name), std::move(reverse));
}

Subscription FileCommands::observeUndoFailures(UndoFailureListener listener)
{
    return m_undo.observeFailures(std::move(listener));
}

}
