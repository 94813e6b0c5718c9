#pragma once

#include <PlatformKit/AsyncUndo.h>

#include <FileCommands/FileCommandLibrary.h>
#include <PlatformKit/Subscription.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKit/Uuid.h>
#include <PlatformKit/WorkerPool.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The commands that change library files and folders on disk, inside granted folders only. Each
// does its disk step on the worker pool, tells the library what moved (so a document keeps its
// identity, labels, projects and history), and, given an undo manager, registers one named undo
// step. Main thread only; the object outlives every command it starts (it stops them when it
// goes).
//
// Failures are thrown: FileCommandError with the user's text, the store's errors and FileError.
// An undo that fails is not swallowed: its text goes to the undo-failure listeners, which show
// it in the window whose undo manager ran it.
class FileCommands {
public:
    using UndoFailureListener = AsyncUndo::FailureListener;

    FileCommands(FileCommandLibrary& library, WorkerPool& pool);
    ~FileCommands();
    FileCommands(const FileCommands&) = delete;
    FileCommands& operator=(const FileCommands&) = delete;

    // Whether files in the folder of `path` may be changed: the folder is a granted one or lies
    // inside one. Grants are read afresh each time.
    bool canChangeFiles(const std::optional<std::string>& path);
    std::vector<std::string> grantedFolderPaths() { return m_library.grantedFolderPaths(); }

    // Files.
    Task<void> renameFile(Uuid pointer, std::string name, UndoManager* undoManager);
    Task<std::filesystem::path> newFolder(std::string name, std::filesystem::path parent, UndoManager* undoManager);
    Task<void> trashFile(Uuid pointer, UndoManager* undoManager);
    Task<void> moveFile(Uuid pointer, std::filesystem::path destination, bool keepBoth, UndoManager* undoManager);
    Task<Uuid> duplicateFile(Uuid pointer, UndoManager* undoManager);

    // Folders.
    Task<void> renameFolder(std::filesystem::path folder, std::string name, UndoManager* undoManager);
    Task<void> moveFolder(std::filesystem::path folder, std::filesystem::path destination, bool keepBoth,
        UndoManager* undoManager);

    // The undos, also callable on their own.
    Task<void> putBackFromTrash(Uuid pointer, std::filesystem::path formerURL,
        std::optional<std::filesystem::path> trashed, std::optional<std::string> data);
    // Gives whether the folder was removed (it was empty or held only junk files).
    Task<bool> removeNewFolder(std::filesystem::path folder, std::filesystem::path grant);

    Subscription observeUndoFailures(UndoFailureListener listener);

private:
    Task<FileLocation> changeableLocation(Uuid pointer);
    Task<void> moveOnDisk(Uuid pointer, FileLocation location, std::filesystem::path to);
    Task<void> moveFolderOnDisk(std::filesystem::path from, std::filesystem::path to);
    // Adds the destination as a granted root unless a grant covers it already.
    void grantDestination(const std::filesystem::path& destination);
    // Registers `reverse` as the undo, named `name`; it runs as a task and reports its failure.
    void registerUndo(UndoManager* undoManager, std::string name, std::function<Task<void>()> reverse);

    FileCommandLibrary& m_library;
    WorkerPool& m_pool;
    AsyncUndo m_undo;
};

}
