/*
 * Draws labels as chips, as compact dots, and as an editable list for one pointer. The free
 * functions build a widget from the labels passed in and do not follow later changes.
 * InfoLabelsRow does follow them: it observes three model values and calls rebuild() on a change,
 * which renews both the menu and the list. Its remove buttons change the model rather than the
 * widgets, leaving the redraw to those observers.
 */
#include <Projects/LabelChipsView.h>

#include <AppModel/RowTooltip.h>

#include <Projects/LabelChipsLayout.h>
#include <Projects/LabelOperations.h>
#include <Projects/LabelsSubmenu.h>
#include <Projects/SymbolImage.h>

#include <LibraryBrowser/MenuRendering.h>

#include "WidgetActions.h"
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

namespace {

GtkWidget* dot(const ShownLabel& label)
{
    auto* widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(widget, "ostrel-dot");
    gtk_widget_add_css_class(widget, tintColourClass(label.tint).c_str());
    // A label that comes from the file is drawn as an outline, which tells it apart from the
    // others of the same tint.
    if (label.fromFile)
        gtk_widget_add_css_class(widget, "ostrel-outline");
    // Without centring, the dot would be stretched to the height of the text next to it.
    gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
    return widget;
}

GtkWidget* secondaryText(const std::string& text, const char* fontClass)
{
    auto* label = gtk_label_new(text.c_str());
    gtk_widget_add_css_class(label, fontClass);
    gtk_widget_add_css_class(label, "dim-label");
    return label;
}

}

GtkWidget* labelChip(const ShownLabel& label)
{
    installSymbolsAndTints();
    auto* chip = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_widget_add_css_class(chip, "ostrel-chip");
    gtk_widget_add_css_class(chip, "caption");
    gtk_widget_add_css_class(chip, (label.fromFile ? tintStrokeClass(label.tint) : tintFillClass(label.tint)).c_str());
    auto* mark = dot(label);
    // The chip's own stroke or fill already shows where the label comes from, so the dot inside
    // drops the outline that dot() may have added.
    gtk_widget_remove_css_class(mark, "ostrel-outline");
    gtk_box_append(GTK_BOX(chip), mark);
    auto* name = gtk_label_new(label.name.c_str());
    gtk_label_set_single_line_mode(GTK_LABEL(name), TRUE);
    // Lets a long name shrink to an ellipsis in a narrow row instead of forcing the row wider.
    gtk_label_set_ellipsize(GTK_LABEL(name), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(chip), name);
    gtk_widget_set_name(chip, label.id().c_str());
    widgetactions::setAccessibleLabel(chip, LabelChipsLayout::chipAccessibleLabel(label));
    return chip;
}

GtkWidget* labelChips(const std::vector<ShownLabel>& labels, std::size_t limit)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    // An empty list still yields a widget, only hidden, so callers can append the result without a
    // null check.
    gtk_widget_set_visible(box, !labels.empty());
    auto drawn = LabelChipsLayout::drawnChips(labels, limit);
    // Indexes without a bounds check, so drawnChips() must not return more than labels.size().
    for (std::size_t index = 0; index < drawn; ++index)
        gtk_box_append(GTK_BOX(box), labelChip(labels[index]));
    auto more = LabelChipsLayout::overflowText(labels, drawn);
    if (!more.empty())
        gtk_box_append(GTK_BOX(box), secondaryText(more, "caption"));
    // Describes the whole list, including labels beyond the limit that got no chip.
    widgetactions::setAccessibleLabel(box, LabelChipsLayout::accessibleLabel(labels));
    return box;
}

GtkWidget* labelDots(const std::vector<ShownLabel>& labels)
{
    installSymbolsAndTints();
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_widget_set_visible(box, !labels.empty());
    // The smaller value wins, so a list shorter than dotLimit is drawn in full and the index stays
    // in range.
    auto drawn = std::min(labels.size(), LabelChipsLayout::dotLimit);
    for (std::size_t index = 0; index < drawn; ++index)
        gtk_box_append(GTK_BOX(box), dot(labels[index]));
    auto more = LabelChipsLayout::overflowText(labels, drawn);
    if (!more.empty())
        gtk_box_append(GTK_BOX(box), secondaryText(more, "caption"));
    // Dots carry no text, so the tooltip is where a pointer user can read the names.
    setRowTooltip(box, LabelChipsLayout::names(labels).c_str());
    widgetactions::setAccessibleLabel(box, LabelChipsLayout::accessibleLabel(labels));
    return box;
}

InfoLabelsRow::InfoLabelsRow(AppModel& model, Uuid pointer, UndoManager* undoManager)
    : m_model(model)
    , m_pointer(pointer)
    , m_undoManager(undoManager)
    , m_root(refGObject(gtk_box_new(GTK_ORIENTATION_VERTICAL, 6)))
{
    auto* header = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    auto* title = secondaryText("Labels", "caption");
    gtk_widget_set_hexpand(title, TRUE);
    gtk_label_set_xalign(GTK_LABEL(title), 0);
    gtk_box_append(GTK_BOX(header), title);
    m_menuButton = gtk_menu_button_new();
    gtk_menu_button_set_label(GTK_MENU_BUTTON(m_menuButton), "Labels");
    gtk_widget_set_name(m_menuButton, "info.labels.add");
    // The menu button itself is named, not only the button inside it.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_menuButton), GTK_ACCESSIBLE_PROPERTY_LABEL, "Labels",
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "info.labels.add", -1);
    gtk_box_append(GTK_BOX(header), m_menuButton);
    gtk_box_append(GTK_BOX(m_root.get()), header);
    m_list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_append(GTK_BOX(m_root.get()), m_list);

    // The observers capture this and rebuild() uses m_list and m_menuButton, so both are created
    // before subscribing. The direct call at the end does the first fill.
    m_subscriptions.push_back(m_model.labels.observe([this](const auto&) { rebuild(); }));
    m_subscriptions.push_back(m_model.labelsByPointer.observe([this](const auto&) { rebuild(); }));
    m_subscriptions.push_back(m_model.fileTags.observe([this](const auto&) { rebuild(); }));
    rebuild();
}

InfoLabelsRow::~InfoLabelsRow() = default;

void InfoLabelsRow::rebuild()
{
    while (auto* child = gtk_widget_get_first_child(m_list))
        gtk_box_remove(GTK_BOX(m_list), child);

    // Takes the children of the submenu, so the button opens straight onto the entries. The
    // "labels" prefix must match the name of the action group inserted below, or the items would
    // find no action. Inserting under the same name replaces the group from the previous rebuild.
    auto rendered = renderMenu(LabelsSubmenu { { m_pointer }, nullptr }.menu(m_model, m_undoManager).children, "labels");
    gtk_widget_insert_action_group(m_menuButton, "labels", G_ACTION_GROUP(rendered.actions.get()));
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(m_menuButton), G_MENU_MODEL(rendered.menu.get()));

    auto shown = LabelOperations(m_model).shownLabels(m_pointer);
    // The menu is already set by now, so this early return leaves a pointer without labels able to
    // receive its first one.
    if (shown.empty()) {
        auto* none = gtk_label_new("No labels");
        gtk_widget_add_css_class(none, "caption");
        gtk_widget_add_css_class(none, "dim-label");
        gtk_label_set_xalign(GTK_LABEL(none), 0);
        gtk_box_append(GTK_BOX(m_list), none);
        return;
    }
    for (const auto& entry : shown) {
        auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        auto* chip = labelChip(entry);
        gtk_widget_set_hexpand(chip, FALSE);
        gtk_box_append(GTK_BOX(row), chip);
        // An expanding spacer pushes the note or the remove button to the far edge while the chip
        // keeps its natural width.
        auto* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
        gtk_widget_set_hexpand(space, TRUE);
        gtk_box_append(GTK_BOX(row), space);
        // Testing labelID here is what permits the dereference in the other branch. A label from
        // the file gets a note instead of a button, even if it has an ID.
        if (entry.fromFile || !entry.labelID) {
            gtk_box_append(GTK_BOX(row), secondaryText("From the file", "caption"));
        } else {
            auto* remove = gtk_button_new();
            gtk_button_set_child(GTK_BUTTON(remove), symbolImage("xmark.circle.fill"));
            gtk_widget_add_css_class(remove, "flat");
            gtk_widget_add_css_class(remove, "dim-label");
            widgetactions::setAccessibleLabel(remove, "Remove " + entry.name);
            auto label = *entry.labelID;
            // Captures copies and the model's lifetime instead of this, because removing a label
            // can trigger a rebuild that discards this very button and its row. If the lock fails,
            // the click does nothing.
            connectForLifetime(remove, "clicked",
                [alive = m_model.lifetime(), model = &m_model, label, pointer = m_pointer, undo = m_undoManager] {
                    if (alive.lock())
                        LabelOperations(*model).removeLabel(label, { pointer }, undo);
                });
            gtk_box_append(GTK_BOX(row), remove);
        }
        gtk_box_append(GTK_BOX(m_list), row);
    }
}

}
