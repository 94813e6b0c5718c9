#pragma once

#include <DocumentView/DocumentReader.h>

namespace ostrel {

class ReaderController;

// The pane's reader over the window's ReaderController, which must outlive it.
class ReaderControllerReader final : public DocumentReader {
public:
    explicit ReaderControllerReader(ReaderController& controller)
        : m_controller(controller)
    {
    }

    Task<std::optional<LineDiffResult>> present(ReaderDocument document, std::optional<ReaderAnchor> restoring) override;
    Task<int> markChanges(std::vector<std::pair<int, int>> ranges) override;
    Task<void> clearChanges() override;
    void setLocalImageAccess(LocalImageAccess access) override;
    void setDocumentImageLoader(ImageLoader loader) override;

private:
    ReaderController& m_controller;
};

}
