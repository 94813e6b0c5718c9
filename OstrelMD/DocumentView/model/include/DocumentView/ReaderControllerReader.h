/*
 * Adapts a ReaderController to the DocumentReader interface, so that code written against the
 * interface, such as ReaderSession, can present, scroll and search without depending on the
 * controller's type.
 */
#pragma once

#include <DocumentView/DocumentReader.h>

namespace ostrel {

// Declared only, as a reference is all this header needs; code that calls through controller()
// must include the full type.
class ReaderController;

// The pane's reader over the window's ReaderController, which must outlive it.
class ReaderControllerReader final : public DocumentReader {
public:
    explicit ReaderControllerReader(ReaderController& controller)
        : m_controller(controller)
    {
    }

    // The arguments come by value, so the task need not refer to the caller's objects once the
    // call has returned.
    Task<std::optional<LineDiffResult>> present(ReaderDocument document, std::optional<ReaderAnchor> restoring) override;
    Task<int> markChanges(std::vector<std::pair<int, int>> ranges) override;
    Task<void> clearChanges() override;
    void setLocalImageAccess(LocalImageAccess access) override;
    void setDocumentImageLoader(ImageLoader loader) override;
    void setEventHandler(std::function<void(const ReaderEvent&)> handler) override;
    Task<void> scroll(ReaderAnchor anchor) override;
    Task<void> untilDrawn() override;
    Task<void> reloadLocalImages() override;
    void setRemoteImagesAllowed(bool allowed) override;
    Task<FindResult> find(std::string query) override;
    Task<FindResult> findNext() override;
    Task<FindResult> findPrevious() override;
    Task<void> clearFind() override;
    bool pageFailed() const override;
    void retryPage() override;

    ReaderController& controller() { return m_controller; }

private:
    // Not owned, and bound for the adapter's whole life: another controller needs another adapter.
    ReaderController& m_controller;
};

}
