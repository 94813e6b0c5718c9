#pragma once

#include <DocumentView/ReaderControllerReader.h>

#include <RenderKit/ReaderWebView.h>

#include <PlatformKit/Clock.h>

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace ostrel {

// The window's reader on screen: a reader web view and the pane's reader over its controller.
// Hand it to the window's ReaderSession; a DocumentPaneView over that session shows its widget
// by itself. Main thread; lives as long as its window.
class WebDocumentReader final : public DocumentReader {
public:
    // `clock` must outlive the reader.
    explicit WebDocumentReader(Clock& clock = Clock::system());

    GtkWidget* widget() const { return m_webView->widget(); }
    ReaderController& controller() { return m_webView->controller(); }

    Task<std::optional<LineDiffResult>> present(ReaderDocument document, std::optional<ReaderAnchor> restoring) override
    {
        return m_reader.present(std::move(document), std::move(restoring));
    }
    Task<int> markChanges(std::vector<std::pair<int, int>> ranges) override { return m_reader.markChanges(std::move(ranges)); }
    Task<void> clearChanges() override { return m_reader.clearChanges(); }
    void setLocalImageAccess(LocalImageAccess access) override { m_reader.setLocalImageAccess(std::move(access)); }
    void setDocumentImageLoader(ImageLoader loader) override { m_reader.setDocumentImageLoader(std::move(loader)); }
    void setEventHandler(std::function<void(const ReaderEvent&)> handler) override { m_reader.setEventHandler(std::move(handler)); }
    Task<void> scroll(ReaderAnchor anchor) override { return m_reader.scroll(anchor); }
    Task<void> reloadLocalImages() override { return m_reader.reloadLocalImages(); }
    void setRemoteImagesAllowed(bool allowed) override { m_reader.setRemoteImagesAllowed(allowed); }
    Task<FindResult> find(std::string query) override { return m_reader.find(std::move(query)); }
    Task<FindResult> findNext() override { return m_reader.findNext(); }
    Task<FindResult> findPrevious() override { return m_reader.findPrevious(); }
    Task<void> clearFind() override { return m_reader.clearFind(); }

private:
    std::unique_ptr<ReaderWebView> m_webView;
    ReaderControllerReader m_reader;
};

}
