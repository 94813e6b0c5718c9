/*
 * Builds the controls that narrow a list: a bar with the filter's text and a Clear button, and two
 * menu buttons, one for labels and one for a project. Each menu button keeps its choice in m_menu
 * and makes its icon, menu and actions anew from that choice and the model's current list. This
 * happens when the list changes, when the owner sets a choice and when the user picks one. Only a
 * pick in the menu is passed on to the owner's callback.
 */
#include <Projects/FilterViews.h>

#include <Projects/IconSymbols.h>
#include <Projects/SymbolImage.h>

#include <LibraryBrowser/MenuRendering.h>

#include "WidgetActions.h"
#include <AppModel/PopoverWithinWindow.h>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

using namespace widgetactions;

namespace {

GtkWidget* menuButtonContent(const char* title, const std::string& symbol)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_append(GTK_BOX(box), symbolImage(symbol));
    gtk_box_append(GTK_BOX(box), gtk_label_new(title));
    return box;
}

// Inserting a group under a prefix already in use replaces the earlier group, so repeated calls do
// not pile up. The prefix has to be the one given to renderMenu(), since menu items find their
// actions through it.
void showMenu(GtkWidget* button, const std::vector<MenuItem>& items)
{
    auto rendered = renderMenu(items, "filter");
    gtk_widget_insert_action_group(button, "filter", G_ACTION_GROUP(rendered.actions.get()));
    gtk_menu_button_set_menu_model(GTK_MENU_BUTTON(button), G_MENU_MODEL(rendered.menu.get()));
}

}

GtkWidget* filterBar(const std::string& text, std::function<void()> clear)
{
    auto* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_add_css_class(bar, "toolbar");
    gtk_widget_set_margin_start(bar, 12);
    gtk_widget_set_margin_end(bar, 12);
    gtk_widget_set_margin_top(bar, 6);
    gtk_widget_set_margin_bottom(bar, 6);
    auto* symbol = symbolImage("line.3.horizontal.decrease.circle");
    gtk_widget_add_css_class(symbol, "dim-label");
    gtk_box_append(GTK_BOX(bar), symbol);
    auto* label = gtk_label_new(text.c_str());
    gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
    // Long text is cut at its end, which leaves room for the Clear button.
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_box_append(GTK_BOX(bar), label);
    gtk_box_append(GTK_BOX(bar), flexibleSpace());
    auto* button = gtk_button_new_with_label("Clear");
    gtk_widget_add_css_class(button, "flat");
    setIdentifier(button, "library.filter.clear");
    connectForLifetime(button, "clicked", std::move(clear));
    gtk_box_append(GTK_BOX(bar), button);
    return bar;
}

LabelFilterMenuButton::LabelFilterMenuButton(AppModel& model, std::set<Uuid> chosen, std::function<void(std::set<Uuid>)> setChosen)
    : m_model(model)
    , m_write(std::move(setChosen))
    , m_button(refGObject(gtk_menu_button_new()))
{
    gtk_widget_set_tooltip_text(m_button.get(), LabelFilterMenu::help);
    keepPopoverWithinWindow(GTK_MENU_BUTTON(m_button.get()));
    setAccessibleLabel(m_button.get(), LabelFilterMenu::title);
    // Has to be set before the first rebuild, which draws from it.
    m_menu.chosen = std::move(chosen);
    m_labels = m_model.labels.observe([this](const auto&) { rebuild(); });
    rebuild();
}

// Does not call m_write, so the owner can call it in answer to its own change without being
// written to again.
void LabelFilterMenuButton::setChosen(std::set<Uuid> chosen)
{
    m_menu.chosen = std::move(chosen);
    rebuild();
}

void LabelFilterMenuButton::rebuild()
{
    m_menu.setChosen = [this](std::set<Uuid> chosen) {
        // Stored before the owner is told. If the owner answers by calling setChosen() with
        // another set, that set stays, because the rebuild below reads m_menu and not the
        // argument.
        m_menu.chosen = chosen;
        if (m_write)
            m_write(std::move(chosen));
        rebuild();
    };
    gtk_menu_button_set_child(GTK_MENU_BUTTON(m_button.get()), menuButtonContent(LabelFilterMenu::title, m_menu.symbol()));
    showMenu(m_button.get(), m_menu.items(m_model.labels.get()));
}

ProjectFilterMenuButton::ProjectFilterMenuButton(AppModel& model, std::optional<Uuid> project,
    std::function<void(std::optional<Uuid>)> setProject)
    : m_model(model)
    , m_write(std::move(setProject))
    , m_button(refGObject(gtk_menu_button_new()))
{
    gtk_widget_set_tooltip_text(m_button.get(), ProjectFilterMenu::help);
    keepPopoverWithinWindow(GTK_MENU_BUTTON(m_button.get()));
    setAccessibleLabel(m_button.get(), ProjectFilterMenu::title);
    m_menu.project = project;
    m_projects = m_model.projects.observe([this](const auto&) { rebuild(); });
    rebuild();
}

// Like the label button's setter, this shows the given project without reporting it back; none is
// a valid value.
void ProjectFilterMenuButton::setProject(std::optional<Uuid> project)
{
    m_menu.project = project;
    rebuild();
}

void ProjectFilterMenuButton::rebuild()
{
    // Set before items() is called below, so the callback is in place when the menu's items are
    // made.
    m_menu.setProject = [this](std::optional<Uuid> project) {
        m_menu.project = project;
        if (m_write)
            m_write(project);
        rebuild();
    };
    gtk_menu_button_set_child(GTK_MENU_BUTTON(m_button.get()), menuButtonContent(ProjectFilterMenu::title, m_menu.symbol()));
    showMenu(m_button.get(), m_menu.items(m_model.projects.get()));
}

}
