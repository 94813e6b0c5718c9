#pragma once

#include <DocumentView/ConflictReviewSheet.h>
#include <DocumentView/DocumentDetail.h>

#include <FileCommands/FilePickerDialog.h>
#include <FileCommands/FileSaveDialog.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

// The sheets, prompts and panels the pane opens over its window, each while its pane field is
// set: the conflict review, the open panel of access, image-folder and relink requests, the
// version-name prompt and its failure alert, Download a Copy's save panel and the question whether
// to add the copy to a project. The export, version-history and new-project sheets belong to
// other parts of the window, which present them through the hooks.
class PaneSheets {
public:
    struct Hooks {
        std::function<void(const DocumentDetail::ExportRequest&)> presentExport;
        std::function<void()> presentHistory;
        std::function<void(const DocumentDetail::NewProjectRequest&)> presentNewProject;
    };

    PaneSheets(GtkWindow* parent, DocumentDetail& pane, Hooks hooks);
    ~PaneSheets();
    PaneSheets(const PaneSheets&) = delete;
    PaneSheets& operator=(const PaneSheets&) = delete;

    // For tests: what is open now.
    ConflictReviewSheet* review() const { return m_review.get(); }
    FilePickerDialog* picker() const { return m_picker.get(); }
    FileSaveDialog* copyExporter() const { return m_exporter.get(); }
    AdwMessageDialog* namePrompt() const { return m_namePrompt.get(); }
    GtkEntry* nameEntry() const { return m_nameEntry; }
    AdwMessageDialog* failureAlert() const { return m_failure.get(); }
    AdwMessageDialog* copyQuestion() const { return m_copyQuestion.get(); }

private:
    void showReview();
    void showPicker();
    void showNamePrompt();
    void showFailure();
    void showExporter();
    void showCopyQuestion();
    AdwMessageDialog* message(const char* heading, const char* body);
    void later(std::function<void()> run);

    GtkWindow* m_parent;
    DocumentDetail& m_pane;
    Hooks m_hooks;
    std::unique_ptr<ConflictReviewSheet> m_review;
    std::unique_ptr<FilePickerDialog> m_picker;
    std::unique_ptr<FileSaveDialog> m_exporter;
    GObjectPtr<AdwMessageDialog> m_namePrompt;
    GtkEntry* m_nameEntry = nullptr;
    GObjectPtr<AdwMessageDialog> m_failure;
    GObjectPtr<AdwMessageDialog> m_copyQuestion;
    std::vector<SignalConnection> m_responses;
    std::vector<Subscription> m_subscriptions;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
