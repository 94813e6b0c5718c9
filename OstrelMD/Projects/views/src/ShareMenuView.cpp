/*
 * Puts a document on the clipboard or hands it to an email program, from a menu button that offers
 * both. Copying is a coroutine: the bytes are read on a worker, then the clipboard is filled.
 * Emailing writes an attachment and starts a process. Either way an error ends as text passed to
 * the caller's `failed` callback, which may be empty.
 */
#include <Projects/ShareMenuView.h>

#include <LibraryBrowser/MenuRendering.h>
#include <PlatformKit/GLibPtr.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKit/XdgPaths.h>

#include <adwaita.h>

namespace ostrel {

namespace {

void report(const std::function<void(const std::string&)>& failed, const std::string& text)
{
    if (failed)
        failed(text);
}

std::vector<std::uint8_t> exportBytes(ShareablePointer shared)
{
    return shared.exportData();
}

// The parameters are taken by value because the coroutine outlives the call that started it; the
// counted widget stays valid across the wait. `pool` is only a reference and must live until the
// read is done.
Task<void> copyWhenRead(GObjectPtr<GtkWidget> widget, ShareablePointer document, WorkerPool& pool,
    std::function<void(const std::string&)> failed)
{
    std::vector<std::uint8_t> bytes;
    try {
        bytes = co_await onWorker(pool, &exportBytes, document);
    } catch (const std::exception& error) {
        // The error must be handled here: the coroutine is started detached, so no caller is left
        // to catch it.
        report(failed, error.what());
        co_return;
    }
    std::vector<GdkContentProvider*> providers;
    GBytesPtr data(g_bytes_new(bytes.data(), bytes.size()));
    providers.push_back(gdk_content_provider_new_for_bytes(markdownContentType().c_str(), data.get()));
    // A document without bytes of its own is also offered as a file, so a paste target can take
    // either the text or the file at its path.
    if (!document.bytes) {
        auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(document.location.url.c_str()));
        GSList* files = g_slist_prepend(nullptr, file.get());
        providers.push_back(gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, files));
        // The provider has copied the list with its own reference to the file, so only the list
        // cells are freed here.
        g_slist_free(files);
    }
    // The union takes over the references to the providers in the array, so it is the only one
    // released below.
    auto* provider = gdk_content_provider_new_union(providers.data(), providers.size());
    gdk_clipboard_set_content(gtk_widget_get_clipboard(widget.get()), provider);
    g_object_unref(provider);
}

}

void ShareMenuView::copy(GtkWidget* widget, ShareablePointer document, WorkerPool& pool,
    std::function<void(const std::string&)> failed)
{
    startDetached(copyWhenRead(GObjectPtr<GtkWidget>::ref(widget), std::move(document), pool, std::move(failed)));
}

void ShareMenuView::email(ShareablePointer document, std::function<void(const std::string&)> failed)
{
    std::filesystem::path attachment;
    try {
        attachment = ShareCommands::attachment(document, XdgPaths::cacheFolder() / "Shared");
    } catch (const std::exception& error) {
        report(failed, error.what());
        return;
    }
    auto arguments = ShareCommands::emailArguments(attachment);
    // These pointers borrow from the strings in `arguments`, which must stay unchanged until the
    // process is started; the closing null marks the end of the array.
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);
    GError* error = nullptr;
    auto* process = g_subprocess_newv(argv.data(), G_SUBPROCESS_FLAGS_NONE, &error);
    if (!process) {
        report(failed, error ? error->message : "Email could not start");
        g_clear_error(&error);
        return;
    }
    // Dropping the reference does not stop the process. Only a failure to start is reported, not
    // how the program ends.
    g_object_unref(process);
}

void ShareMenuView::showFailure(GtkWindow* parent, const std::string& text)
{
    auto* alert = adw_message_dialog_new(parent, "The document could not be shared.", text.c_str());
    adw_message_dialog_add_response(ADW_MESSAGE_DIALOG(alert), "ok", "OK");
    gtk_window_present(GTK_WINDOW(alert));
}

GtkWidget* ShareMenuView::button(std::function<std::optional<ShareablePointer>()> document, WorkerPool& pool,
    std::function<void(const std::string&)> failed)
{
    GtkWidget* button = gtk_menu_button_new();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(button), "send-to-symbolic");
    gtk_widget_set_tooltip_text(button, "Share");
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, "Share", -1);
    // Both actions ask `document` again at each use, so they share what is current then, and do
    // nothing when it gives none. `pool` is captured by reference and must outlive the button.
    auto rendered = renderMenu(ShareCommands::menu(
                                   [button, document, &pool, failed] {
                                       if (auto shared = document())
                                           copy(button, *shared, pool, failed);
                                   },
                                   [document, failed] {
                                       if (auto shared = document())
                                           email(*shared, failed);
                                   }),
        "share");
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(rendered.menu.get()));
    // The prefix must be the "share" given to `renderMenu`, or the menu's entries find no actions.
    gtk_widget_insert_action_group(button, "share", G_ACTION_GROUP(rendered.actions.get()));
    return button;
}

}
