/*
 * Shows the list of libraries and, once a row is activated, that library's licence texts, as two
 * pages of one stack. showLibrary() does the switching in both directions: an index opens the
 * texts, no index goes back to the list. The list is built once in the constructor, while the
 * licence page is emptied and refilled at each opening. Title and back button change together with
 * the page.
 */
#include <Settings/AcknowledgementsWindow.h>

#include <Settings/Acknowledgements.h>

#include <RenderKit/RenderResources.h>

namespace ostrel {

AcknowledgementsWindow::AcknowledgementsWindow(const SettingsContext& context, std::function<void()> destroyed)
    : m_context(context)
{
    auto* window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Acknowledgements");
    if (context.application)
        gtk_window_set_application(GTK_WINDOW(window), context.application);
    gtk_window_set_default_size(GTK_WINDOW(window), 520, 480);
    m_window = std::make_unique<OwnedWindow>(GTK_WINDOW(window), std::move(destroyed));

    auto* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* header = adw_header_bar_new();
    m_title = adw_window_title_new("Acknowledgements", "");
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), m_title);
    m_back = gtk_button_new_from_icon_name("go-previous-symbolic");
    // The button has an icon and no text, so the accessible name is what a screen reader can
    // announce.
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_back), GTK_ACCESSIBLE_PROPERTY_LABEL, "Back", -1);
    // The window opens on the list, where there is nothing to go back to; showLibrary() shows and
    // hides the button from then on.
    gtk_widget_set_visible(m_back, FALSE);
    adw_header_bar_pack_start(ADW_HEADER_BAR(header), m_back);
    gtk_box_append(GTK_BOX(outer), header);

    m_stack = gtk_stack_new();
    // The slide's direction follows the order in which the pages are added: "list" before
    // "licence" makes the texts come in from the right and the list return from the left.
    gtk_stack_set_transition_type(GTK_STACK(m_stack), GTK_STACK_TRANSITION_TYPE_SLIDE_LEFT_RIGHT);
    gtk_widget_set_vexpand(m_stack, TRUE);
    auto* page = adw_preferences_page_new();
    auto* intro = adw_preferences_group_new();
    auto introduction = Acknowledgements::introduction();
    auto* introLabel = gtk_label_new(introduction.c_str());
    gtk_label_set_wrap(GTK_LABEL(introLabel), TRUE);
    gtk_label_set_xalign(GTK_LABEL(introLabel), 0);
    gtk_widget_add_css_class(introLabel, "dim-label");
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(intro), introLabel);
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(intro));
    auto* list = adw_preferences_group_new();
    auto libraries = Acknowledgements::libraries();
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        const auto& library = libraries[index];
        auto* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), library.name.c_str());
        auto* value = gtk_label_new(library.valueText().c_str());
        gtk_widget_add_css_class(value, "dim-label");
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), value);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), gtk_image_new_from_icon_name("go-next-symbolic"));
        // An AdwActionRow isn't activatable by default; without this a click on it would not give
        // the "activated" signal connected below.
        gtk_list_box_row_set_activatable(GTK_LIST_BOX_ROW(row), TRUE);
        adw_preferences_group_add(ADW_PREFERENCES_GROUP(list), row);
        // Captures the position, not the `library` reference, because `libraries` is a local that
        // ends with the constructor. showLibrary() fetches the list again and looks the position
        // up there.
        m_signals.push_back(connectSignal(row, "activated", [this, index] { showLibrary(index); }));
    }
    adw_preferences_page_add(ADW_PREFERENCES_PAGE(page), ADW_PREFERENCES_GROUP(list));
    // A GtkStack shows the first page added to it, so the list must come before the licence page.
    gtk_stack_add_named(GTK_STACK(m_stack), page, "list");

    auto* scroller = gtk_scrolled_window_new();
    m_texts = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    for (auto edge : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        edge(m_texts, 12);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_texts);
    gtk_stack_add_named(GTK_STACK(m_stack), scroller, "licence");
    gtk_box_append(GTK_BOX(outer), m_stack);
    adw_window_set_content(ADW_WINDOW(window), outer);
    m_signals.push_back(connectSignal(m_back, "clicked", [this] { showLibrary(std::nullopt); }));
}

// The handlers call showLibrary() on this object, so they are disconnected before the widgets are
// destroyed.
AcknowledgementsWindow::~AcknowledgementsWindow()
{
    m_signals.clear();
    m_window.reset();
}

void AcknowledgementsWindow::present()
{
    m_window->present();
}

// Both no index and one past the end lead to the list: with three libraries, 0 to 2 open texts and
// 3 shows the list. The range check also guards the access to `libraries` below.
void AcknowledgementsWindow::showLibrary(std::optional<std::size_t> index)
{
    auto libraries = Acknowledgements::libraries();
    if (!index || *index >= libraries.size()) {
        adw_window_title_set_title(ADW_WINDOW_TITLE(m_title), "Acknowledgements");
        gtk_widget_set_visible(m_back, FALSE);
        gtk_stack_set_visible_child_name(GTK_STACK(m_stack), "list");
        return;
    }
    const auto& library = libraries[*index];
    // Removes the texts of the library opened before, which would otherwise stay above the new
    // ones. Removing a child makes the next one first, so the loop ends when the box is empty.
    while (auto* child = gtk_widget_get_first_child(m_texts))
        gtk_box_remove(GTK_BOX(m_texts), child);
    auto licenses = RenderResources::licenses();
    // One label per licence file, in the order the library names them; a library with two files
    // gets two blocks, 16 apart by the box's spacing.
    for (const auto& file : library.files) {
        auto text = Acknowledgements::licenceText(file, licenses, m_context.bundle);
        auto* label = gtk_label_new(text.c_str());
        gtk_label_set_selectable(GTK_LABEL(label), TRUE);
        gtk_label_set_wrap(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        gtk_widget_add_css_class(label, "monospace");
        gtk_widget_add_css_class(label, "caption");
        gtk_box_append(GTK_BOX(m_texts), label);
    }
    // The switch comes after the labels are in place, so the page slides in with its new content.
    adw_window_title_set_title(ADW_WINDOW_TITLE(m_title), library.name.c_str());
    gtk_widget_set_visible(m_back, TRUE);
    gtk_stack_set_visible_child_name(GTK_STACK(m_stack), "licence");
}

}
