#pragma once

#include <RenderKit/ReaderController.h>

#include <chrono>
#include <cstddef>
#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace ostrel {

// What a screen reader calls the reader's web view, unless its owner names it for what it shows.
inline constexpr const char* readerAccessibleName = "Reader";

// The reader on screen: a WebKit web view (ephemeral network session, the asset scheme, the
// bridge script in its own world) bound to a ReaderController. Part of the RenderKitWebView
// library, which is the only part of RenderKit that needs GTK and WebKit.
class ReaderWebView : public ReaderPageHost {
public:
    // Stops the program when the page resources or the bridge script are missing: the reader
    // cannot exist without them.
    // `clock` times the page load and must outlive the view.
    explicit ReaderWebView(ReaderAppearance appearance = ReaderAppearance::standard(), Clock& clock = Clock::system());
    ~ReaderWebView() override;
    ReaderWebView(const ReaderWebView&) = delete;
    ReaderWebView& operator=(const ReaderWebView&) = delete;

    // The most the web process of each page made from now on may hold, in MiB; 0 for the usual
    // limit, three quarters of the machine's memory. A process past it is ended, and the reader
    // gives its page up at once (ReaderController::webContentProcessOutOfMemory). The process is
    // looked at every `lookEvery`, WebKit's own 30 s unless given.
    static void setProcessMemoryLimit(std::size_t mebibytes);
    static void setProcessMemoryLimit(std::size_t mebibytes, std::chrono::seconds lookEvery);

    ReaderController& controller() { return *m_controller; }
    // The web view widget, owned by this object (kept alive while it lives).
    GtkWidget* widget() const;

    Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments) override;
    void loadReaderPage() override;
    void loadReaderPageInNewProcess() override;
    void stopLoading() override;
    // Ends the page's web process for good: whatever the page was doing stops, and the page is
    // not loaded again (a page whose process ends otherwise is).
    void endPage();

    struct Private;

private:
    std::unique_ptr<Private> m_private;
    std::unique_ptr<ReaderController> m_controller;
};

}
