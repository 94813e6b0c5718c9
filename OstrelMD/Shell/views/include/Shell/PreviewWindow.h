#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <adwaita.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

namespace ostrel {

class WorkerPool;

// The in-app preview of one markdown file (the document list's Quick Look): the same standalone,
// script-free page the preview command writes, built on a worker and shown in a window of its
// own over `parent`. A file that cannot be read or rendered shows why instead. `closed` runs once
// the window is gone. Main thread.
class PreviewWindow {
public:
    PreviewWindow(GtkWindow* parent, WorkerPool& pool, std::filesystem::path file, std::function<void()> closed);
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    GtkWindow* window() const { return m_window.get(); }
    // For tests: "loading", "page" or "failure", and the failure's text.
    std::string shown() const;
    std::string failure() const;

private:
    void showPage(const std::string& page);
    void showFailure(const std::string& text);

    GObjectPtr<GtkWindow> m_window;
    GtkStack* m_stack = nullptr;
    GtkWidget* m_page = nullptr;
    AdwStatusPage* m_failure = nullptr;
    std::function<void()> m_closed;
    SignalConnection m_closeRequest;
    bool m_gone = false;
    std::stop_source m_stop;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
