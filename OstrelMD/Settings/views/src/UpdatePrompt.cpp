/*
 * Tells the user how an update check ended and, when a newer version was found, offers to download
 * it. The report picks the dialog; choosing Download starts one detached task, whose outcome ends
 * in another message. Dialogs and the task can outlast the prompt, so their callbacks test a
 * shared alive flag before they touch it.
 */
#include <Settings/UpdatePrompt.h>

#include <Settings/AppUpdater.h>

#include <MovedAndMissing/ShowInFiles.h>

#include <adwaita.h>

namespace ostrel {

UpdatePrompt::UpdatePrompt(AppUpdater& updater, std::function<GtkWindow*()> parent)
    : m_updater(updater)
    , m_parent(std::move(parent))
{
}

UpdatePrompt::~UpdatePrompt()
{
    *m_alive = false;
    // The flag is cleared before the stop request, so an outcome delivered from here on finds it
    // false and leaves the prompt alone.
    if (m_download)
        m_download->request_stop();
}

void UpdatePrompt::message(const char* heading, const std::string& body)
{
    auto* dialog = adw_message_dialog_new(m_parent ? m_parent() : nullptr, heading, body.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(dialog), "close", "OK");
    gtk_window_present(GTK_WINDOW(dialog));
}

void UpdatePrompt::show(const UpdateCheckReport& report)
{
    switch (report.kind) {
    case UpdateCheckReport::Kind::none:
        message("You’re up to date", "This is the newest version of Ostrel MD.");
        return;
    case UpdateCheckReport::Kind::failed:
        message("Couldn’t check for updates", report.message);
        return;
    case UpdateCheckReport::Kind::found:
        break;
    }
    // A found report must carry an item. It is copied because the dialog is answered after this
    // call has returned.
    auto item = *report.item;
    auto body = "Version " + item.displayVersion
        + " is available. Ostrel MD downloads it and checks its signature; you then install it as your system installs software.";
    auto* dialog = adw_message_dialog_new(m_parent ? m_parent() : nullptr, "A new version is available", body.c_str());
    adw_message_dialog_add_responses(ADW_MESSAGE_DIALOG(dialog), "later", "Not Now", "download", "Download…", nullptr);
    adw_message_dialog_set_response_appearance(ADW_MESSAGE_DIALOG(dialog), "download", ADW_RESPONSE_SUGGESTED);
    adw_message_dialog_set_default_response(ADW_MESSAGE_DIALOG(dialog), "download");
    struct Chosen {
        UpdatePrompt* prompt;
        std::weak_ptr<bool> alive;
        AppcastItem item;
    };
    // Owned by the signal connection: the destroy notify below deletes it with the closure,
    // whichever response came, or none.
    auto* chosen = new Chosen { this, m_alive, std::move(item) };
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, Chosen* chosen) {
        auto alive = chosen->alive.lock();
        if (alive && *alive && g_strcmp0(response, "download") == 0)
            chosen->prompt->download(chosen->item);
    }), chosen, [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags(0));
    gtk_window_present(GTK_WINDOW(dialog));
}

void UpdatePrompt::download(AppcastItem item)
{
    auto* engine = m_updater.engine();
    // A download in progress holds m_download, so choosing Download in a second dialog does
    // nothing.
    if (!engine || m_download)
        return;
    m_download = startDetached(engine->download(std::move(item)),
        [this, alive = std::weak_ptr<bool>(m_alive)](Outcome<std::filesystem::path> outcome) {
            if (auto living = alive.lock(); !living || !*living)
                return;
            // Cleared on success and failure alike, otherwise no later download could start.
            m_download.reset();
            if (outcome.hasValue()) {
                // The message names the file, so a folder not shown is only logged.
                ShowInFiles::show(outcome.value().string(), {});
                message("The update is ready", "Its signature was checked. Install it from " + outcome.value().string() + ".");
                return;
            }
            std::string reason = "The update could not be downloaded.";
            try {
                std::rethrow_exception(outcome.error());
            } catch (const UpdateError& error) {
                reason = error.what();
            } catch (const std::exception& error) {
                // An UpdateError replaces the general sentence, while another exception's text is
                // added to it: "The update could not be downloaded. disk full".
                reason += std::string(" ") + error.what();
            }
            message("The update was not downloaded", reason);
        });
}

}
