/*
 * Builds the Locate sheet for one request and keeps it in step with its model. Buttons and result
 * rows call the model; the model reports changes back through refresh(), which describes the
 * wanted rows by key, lets setRows() change the list, and then has updatePicker() open or close
 * the file panel. What is chosen in the panel goes to the model too, so the view itself decides
 * nothing about relinking. The constructor starts the model last, once the widgets and the change
 * handler are in place.
 */
#include <MovedAndMissing/LocateSheetView.h>

#include <PlatformKit/FileDisplayText.h>

#include <MovedAndMissing/HomePaths.h>
#include <MovedAndMissing/PathLink.h>
#include <MovedAndMissing/SearchRows.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace {

GtkWidget* dimLabel(const std::string& text, bool caption = false)
{
    GtkWidget* label = gtk_label_new(text.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_add_css_class(label, "dim-label");
    if (caption)
        gtk_widget_add_css_class(label, "caption");
    return label;
}

// Buttons are appended, so the order of the calls is the order in the bar.
GtkButton* barButton(GtkWidget* bar, const char* title)
{
    GtkWidget* button = gtk_button_new_with_label(title);
    gtk_box_append(GTK_BOX(bar), button);
    return GTK_BUTTON(button);
}

}

LocateSheetView::LocateSheetView(GtkWindow* parent, AppModel& model, LibraryEdits& edits, LocateRequest request,
    LocateSheetModel::FindByName findByName, std::function<void()> closed)
{
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(content, 560, 360);
    // Built while `request` is still whole: it is moved into the model further down, and the
    // window title needs this text after the heading does.
    auto title = "Locate “" + fileDisplayText(request.name) + "”";
    GtkWidget* heading = gtk_label_new(title.c_str());
    gtk_widget_add_css_class(heading, "title");
    gtk_widget_set_margin_top(heading, 12);
    gtk_box_append(GTK_BOX(content), heading);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_NONE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(m_list));
    gtk_box_append(GTK_BOX(content), scroller);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        margin(bar, 12);
    m_searchFolder = barButton(bar, "Search a Folder…");
    m_searchComputer = barButton(bar, "Search This Computer");
    m_chooseFile = barButton(bar, "Choose File…");
    gtk_widget_set_name(GTK_WIDGET(m_chooseFile), "locate.chooseFile");
    // An empty box that takes the spare width, so that "Done" sits at the far end, apart from the
    // search buttons.
    GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(bar), space);
    m_done = barButton(bar, "Done");
    gtk_box_append(GTK_BOX(content), bar);

    m_sheet = std::make_unique<AttachedSheet>(parent, content, std::move(closed));
    gtk_window_set_title(m_sheet->window(), title.c_str());
    // Made after the sheet, whose dismiss function it needs to close the window by itself.
    m_model = std::make_unique<LocateSheetModel>(model, edits, std::move(request), m_sheet->dismissFunction(),
        std::move(findByName));
    auto* sheet = m_model.get();
    onClicked(GTK_WIDGET(m_searchFolder), [sheet] { sheet->chooseFolderToSearch(); });
    onClicked(GTK_WIDGET(m_searchComputer), [sheet] { sheet->searchThisComputer(); });
    onClicked(GTK_WIDGET(m_chooseFile), [sheet] { sheet->chooseFile(); });
    onClicked(GTK_WIDGET(m_done), [sheet] { sheet->done(); });
    // Set before start(), so that changes made while starting reach the list. The refresh() in
    // between shows the model's first state.
    m_model->setOnChange([this] { refresh(); });
    refresh();
    m_model->start();
}

LocateSheetView::~LocateSheetView()
{
    // The panel goes first because its answer handler holds the model's bare address. The model
    // goes before the sheet because its changes write to the sheet's widgets.
    m_picker.reset();
    m_model.reset();
    m_sheet.reset();
}

// Rows are listed in display order: folder gone, refusal, progress, no match, matches, outside
// files. Each key starts with the kind of row, so that equal texts of two kinds stay apart, and
// the variable text follows, so that a changed text gives a new row.
void LocateSheetView::refresh()
{
    auto& sheet = *m_model;
    std::vector<KeyedRow> rows;
    if (auto gone = sheet.folderGoneText(homeFolderPath())) {
        // The text and icon are copied into the maker, since `gone` ends with this block and the
        // maker is called later, from setRows().
        rows.push_back({ "gone " + *gone, [gone = *gone, icon = PathLink::relinkIcon(sheet.folder())] {
                            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
                            gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name(icon.c_str()));
                            gtk_box_append(GTK_BOX(row), dimLabel(gone));
                            gtk_widget_set_name(row, "locate.folderGone");
                            return row;
                        } });
    }
    if (const auto& refusal = sheet.refusal()) {
        rows.push_back({ "refusal " + *refusal, [refusal = *refusal] {
                            GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
                            gtk_box_append(GTK_BOX(row), gtk_image_new_from_icon_name("dialog-warning-symbolic"));
                            GtkWidget* label = dimLabel(refusal);
                            // A refusal is to be noticed, so it loses the dimming that dimLabel()
                            // gives but keeps its wrapping and alignment.
                            gtk_widget_remove_css_class(label, "dim-label");
                            gtk_box_append(GTK_BOX(row), label);
                            gtk_widget_set_name(row, "locate.refusal");
                            return row;
                        } });
    }
    // The progress row changes at every poll: it is always made anew.
    if (sheet.searching()) {
        // The counter makes each key new: "progress 1" at one refresh, "progress 2" at the next.
        // With a fixed key setRows() would keep the old row and the counts would stand still.
        rows.push_back({ "progress " + std::to_string(++m_refreshes),
            [&sheet] { return makeSearchProgressRow(sheet.progressName(), sheet.progress()); } });
    }
    if (sheet.showsNoMatch())
        rows.push_back({ "no match", [] { return dimLabel("No match in the folders searched."); } });
    for (const auto& match : sheet.matches()) {
        // The key holds the path and the row's text, so a match whose reason changes gets a new
        // row, while an unchanged one keeps its button.
        rows.push_back({ "match " + match.path + "\n" + matchRowText(match), [this, match] {
                            GtkWidget* button = gtk_button_new();
                            gtk_widget_add_css_class(button, "flat");
                            gtk_button_set_child(GTK_BUTTON(button), makeMatchRow(match));
                            gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                matchRowText(match).c_str(), -1);
                            // The button keeps its own copy of the path, because it can outlast
                            // the list of matches it was made from.
                            onClicked(button, [model = m_model.get(), path = match.path] { model->relink(path); });
                            return button;
                        } });
    }
    if (!sheet.outside().empty()) {
        rows.push_back({ "outside heading", [] {
                            GtkWidget* header = gtk_label_new("Found by the file-name search, outside your folders");
                            gtk_label_set_xalign(GTK_LABEL(header), 0);
                            gtk_widget_add_css_class(header, "heading");
                            return header;
                        } });
        // A click on one of these asks for access to the file's folder through grantAccess(),
        // unlike a match, which is relinked directly.
        for (const auto& path : sheet.outside()) {
            rows.push_back({ "outside " + path, [this, path] {
                                GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
                                GtkWidget* shown = gtk_label_new(tildeAbbreviatedPath(path).c_str());
                                gtk_label_set_xalign(GTK_LABEL(shown), 0);
                                gtk_box_append(GTK_BOX(column), shown);
                                gtk_box_append(GTK_BOX(column), dimLabel("Grant access to its folder to relink it.", true));
                                GtkWidget* button = gtk_button_new();
                                gtk_widget_add_css_class(button, "flat");
                                gtk_button_set_child(GTK_BUTTON(button), column);
                                gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                    tildeAbbreviatedPath(path).c_str(), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION,
                                    "Grant access to its folder to relink it.", -1);
                                onClicked(button, [model = m_model.get(), path] { model->grantAccess(path); });
                                return button;
                            } });
        }
    }
    setRows(m_list, rows);
    updatePicker();
}

// Compares what the model wants picked with what was last acted on. Refreshes come often during a
// search, and without this check each one would build the panel again and lose what the person was
// doing in it.
void LocateSheetView::updatePicker()
{
    const auto& picking = m_model->picking();
    if (picking == m_shownPicking)
        return;
    // Noted before the panel is touched, so that a refresh for the same picking returns early.
    m_shownPicking = picking;
    if (!picking) {
        // Posted: this may run inside the panel's own answer.
        if (m_picker)
            MainLoop::post([old = std::shared_ptr<FilePickerDialog>(std::move(m_picker))] {});
        return;
    }
    FilePickerDialog::Setup setup;
    // Picking a file gives "Choose File" with a "Relink" button and Markdown or plain text files;
    // another kind gives "Choose Folder" with a "Choose" button and directories.
    bool file = picking->kind == LocateSheetModel::PickingKind::file;
    setup.title = file ? "Choose File" : "Choose Folder";
    setup.acceptLabel = file ? "Relink" : "Choose";
    setup.options.types = file ? std::vector<std::string> { "text/markdown", "text/plain" }
                               : std::vector<std::string> { "inode/directory" };
    setup.folder = m_model->pickerDirectory();
    // The answer comes without a value when the panel was cancelled. Either way the model is told,
    // so that it can end the picking; the refresh that follows then lets the panel go.
    m_picker = std::make_unique<FilePickerDialog>(window(), setup,
        [model = m_model.get()](std::optional<std::vector<std::filesystem::path>> chosen) {
            if (chosen)
                model->didPick(std::move(*chosen));
            else
                model->cancelPicking();
        });
}

}
