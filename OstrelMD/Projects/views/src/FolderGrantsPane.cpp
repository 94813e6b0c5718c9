/*
 * Shows the granted folders as a list with buttons to add and remove one, drawing everything from
 * m_list. Adding, removing and reloading change m_list first and then call rebuild(), which makes
 * the rows again. A selected row is matched to its grant by position, so the rows must stay in the
 * order of m_list.grants(). While rebuild() works, m_rebuilding keeps the list's selection signals
 * from being taken for the user's choice.
 */
#include <Projects/FolderGrantsPane.h>

#include <PlatformKit/FileDisplayText.h>

#include <Projects/SymbolImage.h>

#include "WidgetActions.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

namespace {

// Returns at once; `chosen` is called later from the dialog's response, with no folder when the
// user cancels.
void chooseWithNativeDialog(GtkWidget* anchor, std::function<void(std::optional<std::filesystem::path>)> chosen)
{
    auto* parent = GTK_WINDOW(gtk_widget_get_root(anchor));
    auto* dialog = gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // The callback goes on the heap because the dialog outlives this call. The response handler
    // takes it into a unique_ptr, which frees it after use.
    auto* callback = new std::function<void(std::optional<std::filesystem::path>)>(std::move(chosen));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* native, int response, gpointer data) {
        std::unique_ptr<std::function<void(std::optional<std::filesystem::path>)>> callback(
            static_cast<std::function<void(std::optional<std::filesystem::path>)>*>(data));
        std::optional<std::filesystem::path> folder;
        if (response == GTK_RESPONSE_ACCEPT) {
            GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native));
            if (file) {
                // A location without a local path gives null here, and the caller then gets no
                // folder, just as after a cancel.
                if (char* path = g_file_get_path(file)) {
                    folder = path;
                    g_free(path);
                }
                g_object_unref(file);
            }
        }
        // Releases the reference that gtk_file_chooser_native_new() returned and that kept the
        // dialog alive until its answer.
        g_object_unref(native);
        (*callback)(folder);
    }), callback);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}

// An empty `chooseFolder` selects the native dialog; passing one replaces how the folder is asked
// for, while the handling of the answer stays the same.
FolderGrantsPane::FolderGrantsPane(AppModel& model, ChooseFolder chooseFolder)
    : m_list(model)
    , m_chooseFolder(chooseFolder ? std::move(chooseFolder) : ChooseFolder(chooseWithNativeDialog))
    , m_root(refGObject(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)))
{
    // Comes before the symbolImage() calls below, which draw from the images it makes available.
    installSymbolsAndTints();
    auto* overlay = gtk_overlay_new();
    auto* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_size_request(scroller, -1, 132);
    m_rows = gtk_list_box_new();
    gtk_widget_add_css_class(m_rows, "boxed-list");
    setAccessibleLabel(m_rows, "Folders");
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_rows);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), scroller);
    m_empty = dimLabel(FolderGrantsList::emptyText);
    gtk_widget_set_halign(m_empty, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(m_empty, GTK_ALIGN_CENTER);
    // The note lies over the list, so pointer events have to pass through it.
    gtk_widget_set_can_target(m_empty, FALSE);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), m_empty);
    gtk_box_append(GTK_BOX(m_root.get()), overlay);

    // `this` is the handler's data, which is what the destructor disconnects by.
    g_signal_connect(m_rows, "row-selected", G_CALLBACK(+[](GtkListBox*, GtkListBoxRow* row, gpointer data) {
        auto* self = static_cast<FolderGrantsPane*>(data);
        if (self->m_rebuilding)
            return;
        std::optional<Uuid> selected;
        // A null row means that the selection was cleared, and m_list is then told that nothing is
        // selected.
        if (row) {
            auto index = static_cast<std::size_t>(gtk_list_box_row_get_index(row));
            if (index < self->m_list.grants().size())
                selected = self->m_list.grants()[index].id;
        }
        self->m_list.select(selected);
        self->refreshButtons();
    }), this);

    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    m_add = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(m_add), symbolImage("plus"));
    gtk_widget_set_tooltip_text(m_add, FolderGrantsList::addHelp);
    setAccessibleLabel(m_add, "Add Folder");
    setIdentifier(m_add, "settings.folderAccess.add");
    connectForLifetime(m_add, "clicked", [this] {
        m_chooseFolder(m_add, [alive = std::weak_ptr<bool>(m_alive), this](std::optional<std::filesystem::path> folder) {
            // The answer may come after the pane is gone, so the weak reference is checked before
            // m_list is used.
            if (!alive.lock() || !folder)
                return;
            m_list.add(*folder);
            rebuild();
        });
    });
    m_remove = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(m_remove), symbolImage("minus"));
    setAccessibleLabel(m_remove, "Remove Folder");
    connectForLifetime(m_remove, "clicked", [this] {
        if (!m_list.canRemove())
            return;
        m_list.removeSelected();
        rebuild();
    });
    gtk_box_append(GTK_BOX(buttons), m_add);
    gtk_box_append(GTK_BOX(buttons), m_remove);
    gtk_box_append(GTK_BOX(m_root.get()), buttons);
    reload();
}

FolderGrantsPane::~FolderGrantsPane()
{
    *m_alive = false;
    // The rows can outlive the pane if something else holds the widgets. m_root is still held
    // here, so m_rows is valid.
    g_signal_handlers_disconnect_by_data(m_rows, this);
}

void FolderGrantsPane::reload()
{
    m_list.load();
    rebuild();
}

void FolderGrantsPane::rebuild()
{
    // Set before the rows go: removing the selected row emits "row-selected" with null, which
    // would clear the selection in m_list that the loop below restores.
    m_rebuilding = true;
    removeChildren(m_rows);
    int index = 0;
    for (const auto& grant : m_list.grants()) {
        auto* row = gtk_list_box_row_new();
        setIdentifier(row, "settings.folderAccess.row");
        auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        auto* path = gtk_label_new(m_list.shownPath(grant).c_str());
        gtk_label_set_xalign(GTK_LABEL(path), 0);
        // Cutting the middle keeps both the start of the path and the folder's own name in view.
        gtk_label_set_ellipsize(GTK_LABEL(path), PANGO_ELLIPSIZE_MIDDLE);
        gtk_box_append(GTK_BOX(box), path);
        auto usage = FolderGrantsList::usageLine(grant);
        gtk_box_append(GTK_BOX(box), dimLabel(usage, "caption"));
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
        gtk_widget_set_tooltip_text(row, fileDisplayText(grant.path).c_str());
        setAccessibleLabel(row, m_list.shownPath(grant) + ", " + usage);
        gtk_list_box_append(GTK_LIST_BOX(m_rows), row);
        if (m_list.selected() == grant.id)
            gtk_list_box_select_row(GTK_LIST_BOX(m_rows), GTK_LIST_BOX_ROW(row));
        ++index;
    }
    gtk_widget_set_visible(m_empty, m_list.grants().empty());
    m_rebuilding = false;
    refreshButtons();
}

// Whether Remove works and the text explaining it both depend on m_list, so this has to follow a
// change to its rows or its selection.
void FolderGrantsPane::refreshButtons()
{
    gtk_widget_set_sensitive(m_remove, m_list.canRemove());
    gtk_widget_set_tooltip_text(m_remove, m_list.removeHelpText().c_str());
}

}
