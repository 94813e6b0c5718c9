#pragma once

#include <FileCommands/FileCommandPrompts.h>
#include <FileCommands/FilePickerDialog.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <memory>

namespace ostrel {

// Shows a window's file-command prompts: the Rename and New Folder name prompts, the move folder
// chooser, the Keep Both question and the failure alert, each as an alert over `parent`, and
// hands the answers back to the prompts. Main thread; lives as long as its window.
class FileCommandPromptsView {
public:
    FileCommandPromptsView(GtkWindow* parent, FileCommandPrompts& prompts);
    ~FileCommandPromptsView();
    FileCommandPromptsView(const FileCommandPromptsView&) = delete;
    FileCommandPromptsView& operator=(const FileCommandPromptsView&) = delete;

    // What is shown now (none when nothing is).
    AdwMessageDialog* nameDialog() const { return m_nameDialog.get(); }
    GtkEditable* nameField() const { return m_nameField; }
    AdwMessageDialog* keepBothDialog() const { return m_keepBothDialog.get(); }
    AdwMessageDialog* failureDialog() const { return m_failureDialog.get(); }
    FilePickerDialog* moveChooser() const { return m_moveChooser.get(); }

private:
    void showNamePrompt(const FileCommandRequest& request, bool renaming);
    void showKeepBoth(const FileCommandPrompts::KeepBoth& keepBoth);
    void showFailure(const std::string& text);
    void showMoveChooser(const FileCommandRequest& request);
    GObjectPtr<AdwMessageDialog> makeAlert(const std::string& heading, const std::string& body);

    GtkWindow* m_parent;
    FileCommandPrompts& m_prompts;
    GObjectPtr<AdwMessageDialog> m_nameDialog;
    GtkEditable* m_nameField = nullptr;
    GObjectPtr<AdwMessageDialog> m_keepBothDialog;
    GObjectPtr<AdwMessageDialog> m_failureDialog;
    std::unique_ptr<FilePickerDialog> m_moveChooser;
    SignalConnection m_nameResponse;
    SignalConnection m_keepBothResponse;
    SignalConnection m_failureResponse;
    Subscription m_renaming;
    Subscription m_naming;
    Subscription m_moving;
    Subscription m_keepBoth;
    Subscription m_failure;
};

}
