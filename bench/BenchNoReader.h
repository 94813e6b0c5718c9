#pragma once

#include <DocumentView/DocumentReader.h>

namespace ostrel::bench {

// A pane's reader that shows nothing: what is measured is the pane's own work.
class NoReader final : public DocumentReader {
public:
    Task<std::optional<LineDiffResult>> present(ReaderDocument, std::optional<ReaderAnchor>) override { co_return std::nullopt; }
    Task<int> markChanges(std::vector<std::pair<int, int>>) override { co_return 0; }
    Task<void> clearChanges() override { co_return; }
    void setLocalImageAccess(LocalImageAccess) override { }
    void setDocumentImageLoader(ImageLoader) override { }
};

}
