#pragma once

#include <DocumentView/ReaderControllerReader.h>

#include <RenderKit/ReaderWebView.h>

#include <PlatformKit/Clock.h>

#include <memory>
#include <optional>

typedef struct _GtkWidget GtkWidget;

namespace ostrel {

// The window's reader on screen: a reader web view and the pane's reader over its controller.
// Hand it to the window's ReaderSession; a DocumentPaneView over that session shows its widget
// once a document is loaded. The web view is costly to start, so it is made on first need: the
// first present(), widget() or controller(). Settings and the look given before then are kept
// and handed to it when it is made; a call that acts on a shown page (marks, scrolling, find)
// does nothing while there is no page. Main thread; lives as long as its window.
class WebDocumentReader final : public DocumentReader {
public:
    // `clock` must outlive the reader.
    explicit WebDocumentReader(Clock& clock = Clock::system());
    ~WebDocumentReader() override;

    // Make the web view when it does not exist yet.
    GtkWidget* widget();
    ReaderController& controller();
    bool hasPage() const { return m_webView != nullptr; }
    // The page's look: applied now when the page exists, else when it is made.
    void applyLook(ReaderAppearance appearance, ReaderAppearance::Theme theme);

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

private:
    ReaderControllerReader& reader();

    struct Look {
        ReaderAppearance appearance;
        ReaderAppearance::Theme theme;
    };

    Clock& m_clock;
    std::unique_ptr<ReaderWebView> m_webView;
    std::unique_ptr<ReaderControllerReader> m_reader;
    // What was set before the page existed.
    LocalImageAccess m_localImageAccess;
    ImageLoader m_imageLoader;
    std::function<void(const ReaderEvent&)> m_eventHandler;
    std::optional<bool> m_remoteImagesAllowed;
    std::optional<Look> m_look;
};

}
