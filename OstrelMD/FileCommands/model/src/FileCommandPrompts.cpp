/*
 * Leads a file command from the request through its prompt to the running task. take either opens
 * a prompt by setting naming, renaming or moving, or starts the command at once; the confirm
 * methods empty the prompt and hand a task to perform. perform runs it detached and puts an error
 * into failure. A move that meets a taken name sets keepBoth instead, and confirmKeepBoth repeats
 * it. Tasks reach this object again through weak copies of m_self, so it may be destroyed while
 * they run.
 */
#include <FileCommands/FileCommandPrompts.h>

#include <FileCommands/FileCommandError.h>

#include <PlatformKit/FileDisplayText.h>

#include <glib.h>

namespace ostrel {

namespace fs = std::filesystem;
using Case = FileCommandRequest::Kind::Case;

namespace {

Task<void> refused()
{
    throw FileCommandError::noFolderAccess();
    // Never reached, but it makes the function a coroutine. Without it the throw would hit the
    // caller directly instead of travelling in the task to perform.
    co_return;
}

}

FileCommandPrompts::FileCommandPrompts(FileCommands& commands, UndoManager* undoManager)
    : m_commands(commands)
    , m_undoManager(undoManager)
    , m_self(std::make_shared<FileCommandPrompts*>(this))
{
    m_undoFailures = m_commands.observeUndoFailures([this](UndoManager* manager, const std::string& message) {
        // The commands may serve several undo managers; only failures from this one's manager are
        // shown here.
        if (manager == m_undoManager)
            failure.set(message);
    });
}

FileCommandPrompts::~FileCommandPrompts() = default;

void FileCommandPrompts::take(const FileCommandRequest& request)
{
    switch (request.kind.kind) {
    case Case::newFolder:
        nameText = "untitled folder";
        naming.set(request);
        return;
    case Case::renameFolder:
    case Case::rename:
        nameText = fileDisplayText(request.name);
        renaming.set(request);
        return;
    case Case::moveFolder:
    case Case::move:
        moving.set(request);
        return;
    case Case::duplicate:
        if (!request.pointer)
            return perform(refused());
        // Wraps the command to drop the Uuid it returns, as perform takes a Task<void>. The lambda
        // captures nothing and gets its values as parameters, which the coroutine keeps after the
        // lambda object is gone.
        return perform([](FileCommands& commands, Uuid pointer, UndoManager* undo) -> Task<void> {
            co_await commands.duplicateFile(pointer, undo);
        }(m_commands, *request.pointer, m_undoManager));
    case Case::trash:
        if (!request.pointer)
            return perform(refused());
        return perform(m_commands.trashFile(*request.pointer, m_undoManager));
    }
}

// Folders are renamed by path, files by pointer. The parameters are taken by value because the
// task outlives the confirmRename call that made it.
Task<void> FileCommandPrompts::renameStep(FileCommandRequest request, std::string name)
{
    if (request.kind.kind == Case::renameFolder) {
        co_await m_commands.renameFolder(*request.kind.folder, name, m_undoManager);
        co_return;
    }
    if (!request.pointer)
        throw FileCommandError::noFolderAccess();
    co_await m_commands.renameFile(*request.pointer, name, m_undoManager);
}

Task<void> FileCommandPrompts::newFolderStep(fs::path in, std::string name)
{
    co_await m_commands.newFolder(name, in, m_undoManager);
}

void FileCommandPrompts::confirmRename()
{
    // Copied out before the prompt is cleared, which closes it whatever happens next.
    auto request = renaming.get();
    renaming.set(std::nullopt);
    // A name that is not text is proposed as text; left as it was proposed, it means the file's
    // own name, not the replacement characters.
    if (request && nameText == fileDisplayText(request->name) && nameText != request->name)
        return;
    if (request)
        perform(renameStep(*request, nameText));
}

void FileCommandPrompts::confirmNewFolder()
{
    auto request = naming.get();
    naming.set(std::nullopt);
    if (request && request->kind.kind == Case::newFolder && request->kind.folder)
        perform(newFolderStep(*request->kind.folder, nameText));
}

void FileCommandPrompts::cancelNamePrompt()
{
    renaming.set(std::nullopt);
    naming.set(std::nullopt);
}

Task<void> FileCommandPrompts::move(FileCommandRequest request, fs::path destination)
{
    // Touches the prompts again only through `self`: the window may close while the move runs.
    auto self = std::weak_ptr<FileCommandPrompts*>(m_self);
    // Passes false for keeping both, so that a taken name comes back as an error and can become a
    // question.
    auto command = request.kind.kind == Case::moveFolder
        ? m_commands.moveFolder(*request.kind.folder, destination, false, m_undoManager)
        : request.pointer ? m_commands.moveFile(*request.pointer, destination, false, m_undoManager)
                          : refused();
    try {
        co_await std::move(command);
    } catch (const FileCommandError& error) {
        if (error.code() != FileCommandError::Code::nameTaken)
            throw;
        if (auto alive = self.lock())
            (*alive)->keepBoth.set(KeepBoth { request, destination, error.payload() });
    }
}

void FileCommandPrompts::moveChosen(const std::vector<fs::path>& folders)
{
    auto request = moving.get();
    moving.set(std::nullopt);
    // An empty choice only closes the prompt. Of several folders the first is used.
    if (!request || folders.empty())
        return;
    perform(move(*request, folders.front()));
}

// Repeats the move that met a taken name, now with true for keeping both, using the request and
// folder stored by move.
void FileCommandPrompts::confirmKeepBoth()
{
    auto pending = keepBoth.get();
    keepBoth.set(std::nullopt);
    if (!pending)
        return;
    if (pending->request.kind.kind == Case::moveFolder) {
        perform(m_commands.moveFolder(*pending->request.kind.folder, pending->folder, true, m_undoManager));
        return;
    }
    if (!pending->request.pointer)
        return perform(refused());
    perform(m_commands.moveFile(*pending->request.pointer, pending->folder, true, m_undoManager));
}

void FileCommandPrompts::cancelKeepBoth()
{
    keepBoth.set(std::nullopt);
}

void FileCommandPrompts::dismissFailure()
{
    failure.set(std::nullopt);
}

void FileCommandPrompts::perform(Task<void> command)
{
    // Raised before the start, as the callback that lowers it may run at any time after that.
    ++m_running;
    startDetached(std::move(command), [self = std::weak_ptr<FileCommandPrompts*>(m_self)](Outcome<void> outcome) {
        auto alive = self.lock();
        if (!alive)
            return;
        auto* prompts = *alive;
        --prompts->m_running;
        // failureText needs an error to rethrow, so it is called only when the outcome has no
        // value.
        if (!outcome.hasValue())
            prompts->failure.set(failureText(outcome.error()));
    });
}

std::string FileCommandPrompts::renameMessage(const FileCommandRequest& request)
{
    return "Renames " + curlyQuoted(request.name) + " on disk.";
}

// Counts the characters before the extension, not the bytes: "notes.md" gives 5, and "Résumé.md"
// with composed accents gives 6 although those letters take 8 bytes. The result is -1 for folders
// and for names without an extension.
long FileCommandPrompts::selectedNameLength(const FileCommandRequest& request, std::string_view name)
{
    if (request.kind.kind != FileCommandRequest::Kind::Case::rename)
        return -1;
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return -1;
    return g_utf8_strlen(name.data(), static_cast<gssize>(dot));
}

std::string FileCommandPrompts::newFolderMessage(const FileCommandRequest& request)
{
    return "In " + curlyQuoted(request.name) + ".";
}

std::string FileCommandPrompts::keepBothTitle(const KeepBoth& keepBoth)
{
    return curlyQuoted(keepBoth.name) + " is already there";
}

std::string FileCommandPrompts::moveMessage(const FileCommandRequest& request)
{
    return "Choose where to move " + curlyQuoted(request.name) + ".";
}

std::string curlyQuoted(const std::string& text)
{
    return "\u201C" + fileDisplayText(text) + "\u201D";
}

}
