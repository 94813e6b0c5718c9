/*
 * Builds the Locate All sheet and redraws it from its model. The constructor lays out the widgets,
 * puts them in the sheet, then makes the model, which is given the sheet's dismiss function, and
 * starts it last. From then on a change reported by the model runs refresh(), which reads the
 * model's state and writes the list, the footer and the relink button again. The two buttons just
 * pass their clicks to the model.
 */
#include <MovedAndMissing/LocateAllSheetView.h>

#include <MovedAndMissing/SearchRows.h>

namespace ostrel {

namespace {

// The file name stands over its folder. The column gets one accessible name, the two texts joined
// by a comma, so that both are read together.
GtkWidget* relinkRow(const LocateAllResult::Relink& relink)
{
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
    GtkWidget* name = gtk_label_new(relink.name.c_str());
    gtk_label_set_xalign(GTK_LABEL(name), 0);
    auto folderText = LocateAllSheetModel::relinkFolder(relink);
    GtkWidget* folder = gtk_label_new(folderText.c_str());
    gtk_label_set_xalign(GTK_LABEL(folder), 0);
    gtk_widget_add_css_class(folder, "caption");
    gtk_widget_add_css_class(folder, "dim-label");
    gtk_box_append(GTK_BOX(column), name);
    gtk_box_append(GTK_BOX(column), folder);
    auto accessible = relink.name + ", " + folderText;
    gtk_accessible_update_property(GTK_ACCESSIBLE(column), GTK_ACCESSIBLE_PROPERTY_LABEL, accessible.c_str(), -1);
    return column;
}

// The title takes the spare width, which pushes the count to the far edge, so the counts line up
// from row to row.
GtkWidget* countRow(const std::string& title, std::int64_t count)
{
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* label = gtk_label_new(title.c_str());
    gtk_widget_set_hexpand(label, TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    GtkWidget* value = gtk_label_new(std::to_string(count).c_str());
    gtk_widget_add_css_class(value, "dim-label");
    gtk_box_append(GTK_BOX(row), label);
    gtk_box_append(GTK_BOX(row), value);
    return row;
}

GtkWidget* sectionTitle(const char* text)
{
    GtkWidget* label = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "heading");
    return label;
}

}

LocateAllSheetView::LocateAllSheetView(GtkWindow* parent, MissingFiles& missing, Clock& clock, std::function<void()> closed)
{
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    gtk_widget_set_size_request(content, 560, 380);
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        margin(content, 12);

    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    m_cancel = GTK_BUTTON(gtk_button_new_with_label("Cancel"));
    GtkWidget* title = gtk_label_new("Locate All");
    gtk_widget_add_css_class(title, "title");
    gtk_widget_set_hexpand(title, TRUE);
    m_relink = GTK_BUTTON(gtk_button_new_with_label("Relink 0 Files"));
    gtk_widget_add_css_class(GTK_WIDGET(m_relink), "suggested-action");
    gtk_widget_set_name(GTK_WIDGET(m_relink), "locateAll.relink");
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(m_cancel));
    gtk_box_append(GTK_BOX(bar), title);
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(m_relink));
    gtk_box_append(GTK_BOX(content), bar);

    GtkWidget* scroller = gtk_scrolled_window_new();
    gtk_widget_set_vexpand(scroller, TRUE);
    m_list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(m_list, GTK_SELECTION_NONE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(m_list));
    gtk_box_append(GTK_BOX(content), scroller);
    m_footer = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_wrap(m_footer, TRUE);
    gtk_label_set_xalign(m_footer, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_footer), "dim-label");
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_footer));

    // The sheet has to exist before the model, which takes its dismiss function. `closed` is moved
    // away here and must not be used further down.
    m_sheet = std::make_unique<AttachedSheet>(parent, content, std::move(closed));
    gtk_window_set_title(m_sheet->window(), "Locate All");
    m_model = std::make_unique<LocateAllSheetModel>(missing, clock, m_sheet->dismissFunction());
    // The click handlers hold the model's bare address. It stays valid because m_model is set
    // once, here, and is reset only in the destructor, right before the sheet goes.
    onClicked(GTK_WIDGET(m_cancel), [model = m_model.get()] { model->cancel(); });
    onClicked(GTK_WIDGET(m_relink), [model = m_model.get()] { model->relink(); });
    // The handler is set before start(), so that a change made as the search begins is not missed.
    // The refresh() in between replaces the placeholder "Relink 0 Files" and sets whether the
    // button can be pressed.
    m_model->setOnChange([this] { refresh(); });
    refresh();
    m_model->start();
}

LocateAllSheetView::~LocateAllSheetView()
{
    // The model goes first: its tasks stop before the widgets they would update.
    m_model.reset();
    m_sheet.reset();
}

void LocateAllSheetView::refresh()
{
    // The rows made here hold no buttons, so the whole list can be thrown away at each change
    // without taking a row from under a click.
    removeAllRows(m_list);
    if (m_model->searching())
        gtk_list_box_append(m_list, makeSearchProgressRow(m_model->progressName(), m_model->progress()));
    // A result without relinks still shows its counts; just the heading is left out, as it would
    // stand over nothing.
    if (const auto& result = m_model->result()) {
        if (!result->relinks.empty()) {
            gtk_list_box_append(m_list, sectionTitle("Found with the same content"));
            for (const auto& relink : result->relinks)
                gtk_list_box_append(m_list, relinkRow(relink));
        }
        for (const auto& [title, count] : m_model->counts())
            gtk_list_box_append(m_list, countRow(title, count));
    }
    gtk_label_set_text(m_footer, m_model->explanation().c_str());
    gtk_button_set_label(m_relink, m_model->relinkTitle().c_str());
    gtk_widget_set_sensitive(GTK_WIDGET(m_relink), m_model->canRelink());
}

}
