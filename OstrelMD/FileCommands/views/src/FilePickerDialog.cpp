/*
 * Shows the toolkit's native chooser for files or folders and hands the result to a callback at
 * most once. The constructor sets the panel up and shows it at once. A response goes through
 * respond, an answer from code through answer; both release the panel before deliver filters the
 * paths and calls back. No value means cancelled, while an empty list means accepted with no
 * usable path.
 */
#include <FileCommands/FilePickerDialog.h>

#include "PanelWindows.h"

#include <sys/stat.h>

namespace ostrel {

namespace fs = std::filesystem;

// The first type decides the mode: { "inode/directory" } chooses folders, { "text/plain",
// "image/png" } opens files matching either type, and an empty list opens files without a filter.
FilePickerDialog::FilePickerDialog(GtkWindow* parent, const Setup& setup, Closed closed)
    : m_closed(std::move(closed))
    , m_folder(setup.folder)
    , m_selected(setup.selected)
    , m_foldersOnly(!setup.options.types.empty() && setup.options.types.front() == "inode/directory")
{
    bool folders = m_foldersOnly;
    m_native = adoptGObject(gtk_file_chooser_native_new(setup.title.c_str(), parent,
        folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, setup.acceptLabel.c_str(),
        "Cancel"));
    gtk_native_dialog_set_modal(native(), TRUE);
    // Must follow the creation of the panel, because it walks the windows that exist at that
    // moment, and comes before the panel is shown.
    setUpHiddenWindowsAccessibleSides();
    gtk_file_chooser_set_select_multiple(chooser(), setup.options.multiple);
    if (!folders && !setup.options.types.empty()) {
        auto* filter = gtk_file_filter_new();
        for (const auto& type : setup.options.types)
            gtk_file_filter_add_mime_type(filter, type.c_str());
        gtk_file_chooser_set_filter(chooser(), filter);
        // The chooser holds its own reference to the filter, so the one from its creation is given
        // up here.
        g_object_unref(filter);
    }
    // An item selected opens its folder: setting the folder as well would start a listing that
    // the selection then cancels, which the toolkit reports as an error.
    if (setup.selected) {
        auto* selected = g_file_new_for_path(setup.selected->c_str());
        gtk_file_chooser_set_file(chooser(), selected, nullptr);
        g_object_unref(selected);
    } else if (setup.folder) {
        auto* folder = g_file_new_for_path(setup.folder->c_str());
        gtk_file_chooser_set_current_folder(chooser(), folder, nullptr);
        g_object_unref(folder);
    }
    m_response = connectSignal(m_native.get(), "response", [this](GtkNativeDialog*, int response) { respond(response); });
    gtk_native_dialog_show(native());
}

// Destroying the dialog while it is open takes the panel down without calling m_closed.
FilePickerDialog::~FilePickerDialog()
{
    releaseClosedPanel(m_native, m_response);
}

void FilePickerDialog::answer(std::optional<std::vector<fs::path>> chosen)
{
    releaseClosedPanel(m_native, m_response);
    deliver(std::move(chosen));
}

void FilePickerDialog::deliver(std::optional<std::vector<fs::path>> chosen)
{
    // Emptying the member first makes a second delivery a no-op, and the local copy keeps the
    // callback alive while it runs.
    auto closed = std::exchange(m_closed, nullptr);
    if (!closed)
        return;
    // A folder chooser may still hand back a file (typed into its location field): only what the
    // disk says is a folder counts.
    if (chosen && m_foldersOnly) {
        // stat follows symbolic links, so a link to a folder stays, while a path that cannot be
        // read is dropped. Given a folder "docs" and a file "a.txt", the callback receives "docs"
        // alone.
        std::erase_if(*chosen, [](const fs::path& path) {
            struct stat status;
            return ::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode);
        });
    }
    closed(std::move(chosen));
}

void FilePickerDialog::respond(int response)
{
    if (response != GTK_RESPONSE_ACCEPT) {
        releaseClosedPanel(m_native, m_response);
        deliver(std::nullopt);
        return;
    }
    std::vector<fs::path> chosen;
    // The files are read before the panel is released, since the chooser is the panel itself. The
    // list and its items come with references owned here.
    auto* files = gtk_file_chooser_get_files(chooser());
    for (guint index = 0; files && index < g_list_model_get_n_items(files); ++index) {
        auto* file = G_FILE(g_list_model_get_item(files, index));
        // A file without a local path gives null and is left out, so an accepted choice can still
        // end up empty.
        if (char* path = g_file_get_path(file)) {
            chosen.emplace_back(path);
            g_free(path);
        }
        g_object_unref(file);
    }
    if (files)
        g_object_unref(files);
    releaseClosedPanel(m_native, m_response);
    deliver(std::move(chosen));
}

}
