/*
 * Builds the form for making a label: a name field, a row of colour swatches, a message and two
 * buttons. Edits go straight into m_form, and refresh() then derives the state of the widgets from
 * it, so the form is the one source of truth. Creating hands the undo manager to the form and then
 * dismisses the sheet. The sheet object belongs to its own root widget, while NewLabelPrompt ties
 * building it to the model's newLabel request.
 */
#include <Projects/NewLabelSheet.h>

#include <Projects/SymbolImage.h>

#include "WidgetActions.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

NewLabelSheet::NewLabelSheet(AppModel& model, NewLabelRequest request, UndoManager* undoManager, std::function<void()> dismiss)
    : m_form(model, std::move(request))
    , m_undoManager(undoManager)
    , m_dismiss(std::move(dismiss))
{
    installSymbolsAndTints();
    m_root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    for (auto edge : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        edge(m_root, 20);
    gtk_widget_set_size_request(m_root, 320, -1);

    auto* title = gtk_label_new("New Label");
    gtk_widget_add_css_class(title, "heading");
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_box_append(GTK_BOX(m_root), title);

    m_name = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(m_name), "Name");
    setIdentifier(m_name, "newLabel.name");
    setAccessibleLabel(m_name, "Name");
    connectForLifetime(m_name, "changed", [this] {
        m_form.name = gtk_editable_get_text(GTK_EDITABLE(m_name));
        refresh();
    });
    connectForLifetime(m_name, "activate", [this] {
        // Pressing Enter in the field does not go through the Create button, so the button being
        // insensitive would not stop it; the form has to be asked here as well.
        if (m_form.canCreate())
            create();
    });
    gtk_box_append(GTK_BOX(m_root), m_name);

    auto* colours = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    for (auto tint : Tint::allCases) {
        auto* swatch = gtk_button_new();
        gtk_widget_add_css_class(swatch, "ostrel-swatch");
        gtk_widget_add_css_class(swatch, "ostrel-dot");
        gtk_widget_add_css_class(swatch, tintColourClass(std::string(Tint::rawValue(tint))).c_str());
        setAccessibleLabel(swatch, Tint::title(tint));
        gtk_widget_set_tooltip_text(swatch, Tint::title(tint).c_str());
        connectForLifetime(swatch, "clicked", [this, tint] {
            m_form.tint = tint;
            refresh();
        });
        // Kept with its tint so that refresh() can mark the chosen swatch and swatch() can find
        // one.
        m_swatches.emplace_back(tint, swatch);
        gtk_box_append(GTK_BOX(colours), swatch);
    }
    gtk_box_append(GTK_BOX(m_root), colours);

    m_message = dimLabel(NewLabelForm::takenMessage, "caption");
    gtk_box_append(GTK_BOX(m_root), m_message);

    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(buttons), flexibleSpace());
    m_cancel = gtk_button_new_with_label("Cancel");
    connectForLifetime(m_cancel, "clicked", [this] {
        if (m_dismiss)
            m_dismiss();
    });
    gtk_box_append(GTK_BOX(buttons), m_cancel);
    m_create = gtk_button_new_with_label("Create");
    gtk_widget_add_css_class(m_create, "suggested-action");
    connectForLifetime(m_create, "clicked", [this] { create(); });
    gtk_box_append(GTK_BOX(buttons), m_create);
    gtk_box_append(GTK_BOX(m_root), buttons);
    // Needs m_create, m_message and the swatches, so it comes after all of them are built. It sets
    // the state shown before the first edit.
    refresh();
}

NewLabelSheet::~NewLabelSheet() = default;

// Returns the content widget, not the sheet. Callers must not delete the sheet: it is deleted
// along with the data attached to the widget, when the widget is finalised.
GtkWidget* NewLabelSheet::build(AppModel& model, const NewLabelRequest& request, UndoManager* undoManager,
    std::function<void()> dismiss)
{
    auto* sheet = new NewLabelSheet(model, request, undoManager, std::move(dismiss));
    // The content owns the sheet object.
    g_object_set_data_full(G_OBJECT(sheet->widget()), "ostrel-new-label-sheet", sheet,
        +[](gpointer data) { delete static_cast<NewLabelSheet*>(data); });
    return sheet->widget();
}

// Gives null for a tint that has no swatch.
GtkWidget* NewLabelSheet::swatch(TintChoice tint) const
{
    for (const auto& [choice, widget] : m_swatches) {
        if (choice == tint)
            return widget;
    }
    return nullptr;
}

// Must run after each change to m_form, since nothing else updates the button, the message or the
// chosen mark. The selected state is set beside the CSS class so that assistive technology learns
// of the choice too.
void NewLabelSheet::refresh()
{
    gtk_widget_set_sensitive(m_create, m_form.canCreate());
    gtk_widget_set_visible(m_message, m_form.showsTakenMessage());
    for (const auto& [tint, widget] : m_swatches) {
        bool chosen = tint == m_form.tint;
        if (chosen)
            gtk_widget_add_css_class(widget, "ostrel-swatch-chosen");
        else
            gtk_widget_remove_css_class(widget, "ostrel-swatch-chosen");
        gtk_accessible_update_state(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_STATE_SELECTED, chosen, -1);
    }
}

void NewLabelSheet::create()
{
    m_form.create(m_undoManager);
    // Dismissing comes last because it may release the content widget and this object with it; no
    // member may be touched afterwards.
    if (m_dismiss)
        m_dismiss();
}

NewLabelPrompt::NewLabelPrompt(GtkWindow* window, AppModel& model, UndoManager* undoManager)
    : m_sheet(window, model.newLabel, [&model, undoManager](const NewLabelRequest& request, std::function<void()> dismiss) {
        return NewLabelSheet::build(model, request, undoManager, std::move(dismiss));
    })
{
}

}
