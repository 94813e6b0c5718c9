#include <Settings/UpdatePrompt.h>

#include <Settings/AppUpdater.h>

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
    if (!engine || m_download)
        return;
    m_download = startDetached(engine->download(std::move(item)),
        [this, alive = std::weak_ptr<bool>(m_alive)](Outcome<std::filesystem::path> outcome) {
            if (auto living = alive.lock(); !living || !*living)
                return;
            m_download.reset();
            if (outcome.hasValue()) {
                showInFiles(outcome.value());
                message("The update is ready", "Its signature was checked. Install it from " + outcome.value().string() + ".");
                return;
            }
            std::string reason = "The update could not be downloaded.";
            try {
                std::rethrow_exception(outcome.error());
            } catch (const UpdateError& error) {
                reason = error.what();
            } catch (const std::exception& error) {
                reason += std::string(" ") + error.what();
            }
            message("The update was not downloaded", reason);
        });
}

void showInFiles(const std::filesystem::path& file)
{
    GFile* location = g_file_new_for_path(file.c_str());
    char* uri = g_file_get_uri(location);
    g_object_unref(location);
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    bool shown = false;
    if (bus) {
        const char* uris[] = { uri, nullptr };
        GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
            "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
            G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (reply) {
            g_variant_unref(reply);
            shown = true;
        }
        g_clear_error(&error);
        g_object_unref(bus);
    }
    g_free(uri);
    if (shown)
        return;
    GFile* folder = g_file_new_for_path(file.parent_path().c_str());
    char* folderURI = g_file_get_uri(folder);
    g_app_info_launch_default_for_uri(folderURI, nullptr, nullptr);
    g_free(folderURI);
    g_object_unref(folder);
}

}
