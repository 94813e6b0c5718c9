#pragma once

#include <AppModel/AttachedSheet.h>
#include <FileCommands/FilePickerDialog.h>
#include <FileCommands/WordConversionFlow.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <memory>

namespace ostrel {

// Shows a reader window's Word conversion: the Word-file chooser, the folder chooser, the
// progress sheet and the alert, bound to its WordConversionFlow. Main thread.
class WordConversionFlowView {
public:
    WordConversionFlowView(GtkWindow* parent, WordConversionFlow& flow);
    ~WordConversionFlowView();
    WordConversionFlowView(const WordConversionFlowView&) = delete;
    WordConversionFlowView& operator=(const WordConversionFlowView&) = delete;

    FilePickerDialog* sourceChooser() const { return m_sourceChooser.get(); }
    FilePickerDialog* folderChooser() const { return m_folderChooser.get(); }
    AttachedSheet* progressSheet() const { return m_progress.get(); }
    GtkLabel* progressLabel() const { return m_progressLabel; }
    GtkButton* cancelButton() const { return m_cancelButton; }
    AdwMessageDialog* alert() const { return m_alert.get(); }

private:
    void showSourceChooser();
    void showFolderChooser();
    void showProgress();
    void showMessage(const WordConversionFlow::Message& message);
    // Destroys a chooser in a later turn, not from inside its own signal.
    static void dispose(std::unique_ptr<FilePickerDialog>& chooser);

    GtkWindow* m_parent;
    WordConversionFlow& m_flow;
    std::unique_ptr<FilePickerDialog> m_sourceChooser;
    std::unique_ptr<FilePickerDialog> m_folderChooser;
    std::unique_ptr<AttachedSheet> m_progress;
    GtkLabel* m_progressLabel = nullptr;
    GtkButton* m_cancelButton = nullptr;
    GObjectPtr<AdwMessageDialog> m_alert;
    SignalConnection m_cancelClicked;
    SignalConnection m_alertResponse;
    Subscription m_choosingSource;
    Subscription m_choosingFolder;
    Subscription m_progressShown;
    Subscription m_message;
};

}
