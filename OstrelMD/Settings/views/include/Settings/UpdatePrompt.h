#pragma once

#include <Settings/UpdateEngine.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>

namespace ostrel {

class AppUpdater;

// What the user sees of a check they asked for: the release found (with a Download button),
// that all is up to date, or why the check failed; after a download whose signature holds, the
// file shown in the file manager. Main thread only.
class UpdatePrompt {
public:
    // `updater` must outlive the prompt. `parent` gives the window the dialogs stand over (or null).
    UpdatePrompt(AppUpdater& updater, std::function<GtkWindow*()> parent);
    ~UpdatePrompt();
    UpdatePrompt(const UpdatePrompt&) = delete;
    UpdatePrompt& operator=(const UpdatePrompt&) = delete;

    void show(const UpdateCheckReport& report);

private:
    void download(AppcastItem item);
    void message(const char* heading, const std::string& body);

    AppUpdater& m_updater;
    std::function<GtkWindow*()> m_parent;
    std::optional<std::stop_source> m_download;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
