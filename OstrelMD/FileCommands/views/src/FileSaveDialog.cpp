/*
 * Shows the toolkit's native save panel and reports one path, or no value, to a callback. The
 * constructor prepares and shows the panel; its response handler turns the choice into a path and
 * passes it to answer, which code can also reach directly. There the panel is released before the
 * callback runs.
 */
#include <FileCommands/FileSaveDialog.h>

#include "PanelWindows.h"

namespace ostrel {

namespace fs = std::filesystem;

FileSaveDialog::FileSaveDialog(GtkWindow* parent, const std::string& title, const std::string& proposedName,
    const std::string& contentType, Closed closed)
    : m_closed(std::move(closed))
{
    m_native = adoptGObject(gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "Save", "Cancel"));
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(m_native.get()), TRUE);
    setUpHiddenWindowsAccessibleSides();
    gtk_file_chooser_set_current_name(chooser(), proposedName.c_str());
    // An empty content type leaves the panel without a filter.
    if (!contentType.empty()) {
        auto* filter = gtk_file_filter_new();
        gtk_file_filter_add_mime_type(filter, contentType.c_str());
        // Named as the desktop names the type ("Word 2007 document"), not by the type itself.
        char* description = g_content_type_get_description(contentType.c_str());
        // The description is allocated for the caller and freed after the filter has copied it;
        // the type string stands in if there is none.
        gtk_file_filter_set_name(filter, description ? description : contentType.c_str());
        g_free(description);
        gtk_file_chooser_add_filter(chooser(), filter);
        g_object_unref(filter);
    }
    m_response = connectSignal(m_native.get(), "response", [this](GtkNativeDialog*, int response) {
        // Stays empty on cancel, and also when the accepted file has no local path, so the
        // callback cannot tell these apart.
        std::optional<fs::path> chosen;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (GFile* file = gtk_file_chooser_get_file(chooser())) {
                if (char* path = g_file_get_path(file)) {
                    chosen = fs::path(path);
                    g_free(path);
                }
                g_object_unref(file);
            }
        }
        answer(std::move(chosen));
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(m_native.get()));
}

// Closes an open panel without calling the callback.
FileSaveDialog::~FileSaveDialog()
{
    releaseClosedPanel(m_native, m_response);
}

void FileSaveDialog::answer(std::optional<fs::path> chosen)
{
    releaseClosedPanel(m_native, m_response);
    // The callback is taken out of the member, so a later answer finds it empty and reports
    // nothing.
    auto closed = std::exchange(m_closed, nullptr);
    if (closed)
        closed(std::move(chosen));
}

}
