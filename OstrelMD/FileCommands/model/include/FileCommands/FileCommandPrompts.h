#pragma once

#include <FileCommands/FileCommandRequest.h>
#include <FileCommands/FileCommands.h>
#include <PlatformKit/Observable.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// A name as the prompts and alerts show it, in curly quotes.
std::string curlyQuoted(const std::string& text);

// The prompts of one window's file commands: takes each raised request, asks what the command
// needs (a name, a destination folder, whether to keep both), runs the command with the
// window's undo manager and shows every failure, including a failed undo, in one alert. The
// view shows a prompt while its state is set and reports the user's answers back. Main thread.
class FileCommandPrompts {
public:
    // The pending Keep Both question.
    struct KeepBoth {
        FileCommandRequest request;
        std::filesystem::path folder;
        std::string name;

        friend bool operator==(const KeepBoth&, const KeepBoth&) = default;
    };

    FileCommandPrompts(FileCommands& commands, UndoManager* undoManager);
    ~FileCommandPrompts();
    FileCommandPrompts(const FileCommandPrompts&) = delete;
    FileCommandPrompts& operator=(const FileCommandPrompts&) = delete;

    // Takes a raised request: opens its prompt, or runs duplicate and trash at once.
    void take(const FileCommandRequest& request);

    // Shown prompts.
    Observable<std::optional<FileCommandRequest>> renaming;
    Observable<std::optional<FileCommandRequest>> naming;
    Observable<std::optional<FileCommandRequest>> moving;
    Observable<std::optional<KeepBoth>> keepBoth;
    Observable<std::optional<std::string>> failure;
    // The text of the name field, shared by Rename and New Folder.
    std::string nameText;

    // The user's answers. Each closes its prompt.
    void confirmRename();
    void confirmNewFolder();
    void cancelNamePrompt();
    // The move chooser closed with these folders (none: cancelled).
    void moveChosen(const std::vector<std::filesystem::path>& folders);
    void confirmKeepBoth();
    void cancelKeepBoth();
    void dismissFailure();

    // Texts of the prompts.
    static std::string renameMessage(const FileCommandRequest& request);
    static std::string newFolderMessage(const FileCommandRequest& request);
    // How many characters of `name` the name field selects when it opens: a file's name without its
    // extension, so typing keeps ".md"; a folder's whole name. -1 selects everything.
    static long selectedNameLength(const FileCommandRequest& request, std::string_view name);
    static std::string keepBothTitle(const KeepBoth& keepBoth);
    static std::string moveMessage(const FileCommandRequest& request);
    static constexpr const char* keepBothMessage = "Keep Both gives the moved file a number.";

    // Commands in flight (for tests and the view's busy state).
    int running() const { return m_running; }

private:
    // Runs a command; a failure sets `failure`.
    void perform(Task<void> command);
    Task<void> move(FileCommandRequest request, std::filesystem::path destination);
    Task<void> renameStep(FileCommandRequest request, std::string name);
    Task<void> newFolderStep(std::filesystem::path in, std::string name);

    FileCommands& m_commands;
    UndoManager* m_undoManager;
    int m_running = 0;
    std::shared_ptr<FileCommandPrompts*> m_self;
    Subscription m_undoFailures;
};

}
