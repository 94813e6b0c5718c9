/*
 * Builds the library sidebar: tab buttons and an add menu above a scrolled stack of three pages. A
 * click on a tab goes to LibrarySidebarModel, and showTab sets the buttons and the page from what
 * that model holds. The highlight works in a like way: showSelection sets it from the selection
 * observable the caller passes in. State keeps the models, widgets and subscription together, and
 * its members are declared in the order they depend on each other. Projects, labels and folders
 * start as empty boxes that setSection fills.
 */
#include <LibraryBrowser/LibrarySidebarView.h>

#include "RecentsTabView.h"
#include "SidebarPromptsView.h"
#include "SidebarWidgets.h"

#include <LibraryBrowser/LibraryScope.h>
#include <LibraryBrowser/LibrarySidebarModel.h>
#include <LibraryBrowser/MenuRendering.h>
#include <LibraryBrowser/RecentsList.h>

#include <AppModel/AppModel.h>
#include <AppModel/AppServices.h>
#include <AppModel/StackPage.h>
#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/MissingFiles.h>
#include <MovedAndMissing/MovedAndMissingSection.h>
#include <MovedAndMissing/MovedAndMissingSectionView.h>
#include <MovedAndMissing/ShowInFilesAlert.h>
#include <MovedAndMissing/SidebarPrompts.h>

#include <array>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

namespace {

// The returned row is floating, so the list box it is appended to becomes its owner. Its tag is
// homeID, the id that activating the row selects and that showSelection tests for.
GtkWidget* homeRow()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(box), gtk_image_new_from_icon_name("user-home-symbolic"));
    GtkWidget* label = gtk_label_new("Home");
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_box_append(GTK_BOX(box), label);
    GtkWidget* row = gtk_list_box_row_new();
    gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), box);
    gtk_widget_set_name(row, "library.home");
    sidebar::setAccessibleLabel(row, "Home");
    tagRow(GTK_LIST_BOX_ROW(row), LibraryScope::homeID());
    return row;
}

// A place for a section another part of the application builds.
GtkWidget* slot()
{
    return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
}

}

struct LibrarySidebarView::State {
    // The parameter is moved into the member and hides its name here, so the initialisers after it
    // must say this->actions; plain actions would be the moved-from parameter.
    State(GtkWindow* window, AppModel& model, AppServices services, Observable<std::optional<Uuid>>& selection,
        LibrarySidebarActions actions)
        : window(window)
        , model(model)
        , services(services)
        , selection(selection)
        , actions(std::move(actions))
        , sidebar(model, services.settings, selection, this->actions.undoManager)
        , recents(model, this->actions.undoManager, recentsHooks())
        , edits(model)
        , missing(model, edits)
        , section(model, missing, edits, prompts)
    {
    }

    // Called while State is still being built, to make recents, so it relies on members declared
    // before that one: window, actions and sidebar. The newProject hook keeps this and so needs
    // State to stay at one address; the two hooks that use window copy the pointer instead.
    RecentsList::Hooks recentsHooks()
    {
        return {
            .openInNewWindow = actions.openInNewWindow,
            .showInFiles = [window = window](const std::string& path) { ShowInFilesAlert::show(GTK_WIDGET(window), path); },
            .copyText = [window = window](const std::string& text) {
                gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(window)), text.c_str());
            },
            .openGitHub = actions.openGitHub,
            .newProject = [this](const LibrarySidebarModel::NewProjectRequest& request) { sidebar.newProject.set(request); },
            .labelsSubmenu = actions.labelsSubmenu,
            .addToProjectSubmenu = actions.addToProjectSubmenu,
        };
    }

    // Sets the buttons and the page from the model's tab. For recents the loop turns library off,
    // recents on and folders off, then the stack shows the recents page.
    void showTab()
    {
        SidebarTab tab = sidebar.tab();
        // Setting a button emits "toggled" just as a click does. While this flag is up the handler
        // returns at once, so showing a tab does not call setTab again.
        switchingTabs = true;
        for (std::size_t index = 0; index < kAllTabs.size(); ++index)
            gtk_toggle_button_set_active(tabs[index], kAllTabs[index] == tab);
        switchingTabs = false;
        // The raw value of each tab has to equal the name its page was added to the stack under:
        // "library", "recents" or "folders".
        showStackPage(stack, std::string(rawValue(tab)).c_str());
    }

    // Needs homeList and recentsTab, so it may run only after the constructor has made both. The
    // recents tab is given every value, Home included, so it can update its own highlight.
    void showSelection()
    {
        const auto& value = selection.get();
        GtkListBoxRow* home = gtk_list_box_get_row_at_index(homeList, 0);
        if (LibrarySidebarModel::isSelected(value, LibraryScope::homeID()))
            gtk_list_box_select_row(homeList, home);
        else
            gtk_list_box_unselect_all(homeList);
        recentsTab->showSelection(value);
    }

    // The order of the buttons from left to right. tabButton indexes tabs by the enum's value, so
    // this order and the enum's must agree.
    static constexpr std::array<SidebarTab, 3> kAllTabs = { SidebarTab::library, SidebarTab::recents, SidebarTab::folders };

    GtkWindow* window;
    // The model and the selection are borrowed and must outlive the view.
    AppModel& model;
    AppServices services;
    Observable<std::optional<Uuid>>& selection;
    LibrarySidebarActions actions;
    // Members are built in the order declared here, whatever the initialiser list says: recents
    // needs sidebar and actions, missing needs edits, and section needs missing, edits and
    // prompts.
    LibrarySidebarModel sidebar;
    RecentsList recents;
    StoreLibraryEdits edits;
    MissingFiles missing;
    SidebarPrompts prompts;
    MovedAndMissingSection section;

    std::array<GtkToggleButton*, 3> tabs {};
    GtkStack* stack = nullptr;
    GtkListBox* homeList = nullptr;
    GtkMenuButton* add = nullptr;
    // Indexed by SidebarSlot, so its values must stay within 0 to 2. Null until the constructor
    // makes the boxes.
    std::array<GtkWidget*, 3> slots {};
    bool switchingTabs = false;
    std::unique_ptr<RecentsTabView> recentsTab;
    std::unique_ptr<MovedAndMissingSectionView> sectionView;
    std::unique_ptr<SidebarPromptsView> promptsView;
    Subscription selectionChanges;
};

LibrarySidebarView::LibrarySidebarView(GtkWindow* window, AppModel& model, AppServices services,
    Observable<std::optional<Uuid>>& selection, LibrarySidebarActions actions)
    : m_state(std::make_unique<State>(window, model, services, selection, std::move(actions)))
{
    // Handlers below capture this reference. It names the heap object m_state owns, not a local,
    // so it still holds after the constructor returns.
    auto& state = *m_state;
    GtkWidget* root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_name(root, "library.sidebar");

    // The tab picker, with the add menu beside it.
    GtkWidget* bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_widget_set_margin_start(bar, 12);
    gtk_widget_set_margin_end(bar, 12);
    gtk_widget_set_margin_top(bar, 6);
    gtk_widget_set_margin_bottom(bar, 6);
    GtkWidget* picker = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(picker, "linked");
    gtk_widget_set_name(picker, "library.tabs");
    gtk_widget_set_hexpand(picker, TRUE);
    gtk_widget_set_halign(picker, GTK_ALIGN_CENTER);
    gtk_accessible_update_property(GTK_ACCESSIBLE(picker), GTK_ACCESSIBLE_PROPERTY_LABEL, "Show", -1);
    for (std::size_t index = 0; index < State::kAllTabs.size(); ++index) {
        SidebarTab tab = State::kAllTabs[index];
        GtkWidget* button = gtk_toggle_button_new_with_label(std::string(title(tab)).c_str());
        // The first button has no group to join; the later ones join its group, which is why it
        // must be stored in tabs[0] before the next pass.
        if (index > 0)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), state.tabs[0]);
        state.tabs[index] = GTK_TOGGLE_BUTTON(button);
        connectForLifetime(button, "toggled", [&state, tab, button] {
            // One click in a group emits "toggled" twice, from the button going off and from the
            // one going on. Only the latter may set the tab.
            if (state.switchingTabs || !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
                return;
            state.sidebar.setTab(tab);
        });
        gtk_box_append(GTK_BOX(picker), button);
    }
    gtk_box_append(GTK_BOX(bar), picker);

    state.add = GTK_MENU_BUTTON(gtk_menu_button_new());
    gtk_menu_button_set_icon_name(state.add, "list-add-symbolic");
    gtk_widget_set_tooltip_text(GTK_WIDGET(state.add), "Add");
    gtk_widget_set_name(GTK_WIDGET(state.add), "library.add");
    gtk_accessible_update_property(GTK_ACCESSIBLE(state.add), GTK_ACCESSIBLE_PROPERTY_LABEL, "Add", -1);
    auto addMenu = renderMenu(state.sidebar.addMenu({ .newFile = state.actions.newFile,
                                  .openFile = state.actions.openFile,
                                  .addFolder = state.actions.addFolder,
                                  .openGitHub = state.actions.openGitHub,
                                  .convertWord = state.actions.convertWord }),
        "add");
    // The prefix must be the "add" given to renderMenu, or the menu's items would not find their
    // actions. The button takes its own references to the group and the menu, so addMenu can go at
    // the end of the constructor.
    gtk_widget_insert_action_group(GTK_WIDGET(state.add), "add", G_ACTION_GROUP(addMenu.actions.get()));
    gtk_menu_button_set_menu_model(state.add, G_MENU_MODEL(addMenu.menu.get()));
    gtk_box_append(GTK_BOX(bar), GTK_WIDGET(state.add));
    gtk_box_append(GTK_BOX(root), bar);

    state.stack = GTK_STACK(gtk_stack_new());
    gtk_stack_set_transition_type(state.stack, GTK_STACK_TRANSITION_TYPE_NONE);
    // Only the tab shown is measured for its height, not the rows of the tabs behind it. The width
    // stays the widest tab's, so the column keeps its width from tab to tab.
    gtk_stack_set_vhomogeneous(state.stack, FALSE);

    // Library: Home, Moved and Missing, projects, labels.
    GtkWidget* library = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    state.homeList = GTK_LIST_BOX(gtk_list_box_new());
    gtk_widget_add_css_class(GTK_WIDGET(state.homeList), "navigation-sidebar");
    gtk_accessible_update_property(GTK_ACCESSIBLE(state.homeList), GTK_ACCESSIBLE_PROPERTY_LABEL, "Library", -1);
    gtk_list_box_append(state.homeList, homeRow());
    sidebar::onRowActivated(state.homeList, [&state](GtkListBoxRow*) { state.sidebar.select(LibraryScope::homeID()); });
    gtk_box_append(GTK_BOX(library), GTK_WIDGET(state.homeList));
    state.sectionView = std::make_unique<MovedAndMissingSectionView>(model, state.section, state.actions.undoManager);
    gtk_box_append(GTK_BOX(library), state.sectionView->widget());
    state.slots[static_cast<std::size_t>(SidebarSlot::projects)] = slot();
    state.slots[static_cast<std::size_t>(SidebarSlot::labels)] = slot();
    gtk_box_append(GTK_BOX(library), state.slots[static_cast<std::size_t>(SidebarSlot::projects)]);
    gtk_box_append(GTK_BOX(library), state.slots[static_cast<std::size_t>(SidebarSlot::labels)]);
    gtk_stack_add_named(state.stack, library, "library");

    state.recentsTab = std::make_unique<RecentsTabView>(model, state.recents, [&state](const Uuid& id) { state.sidebar.select(id); });
    gtk_stack_add_named(state.stack, state.recentsTab->widget(), "recents");

    state.slots[static_cast<std::size_t>(SidebarSlot::folders)] = slot();
    gtk_stack_add_named(state.stack, state.slots[static_cast<std::size_t>(SidebarSlot::folders)], "folders");

    GtkWidget* scroller = gtk_scrolled_window_new();
    // Without horizontal scrolling the sidebar is at least as wide as its content asks. The tab
    // bar is outside the scroller and stays in place while rows scroll.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_widget_set_vexpand(scroller, TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), GTK_WIDGET(state.stack));
    gtk_box_append(GTK_BOX(root), scroller);
    m_root = refGObject(root);

    // Gets the same edits, missing and prompts objects as the section, so both work on one state.
    state.promptsView = std::make_unique<SidebarPromptsView>(window, model, state.services, state.edits, state.missing,
        state.prompts, state.actions.undoManager);

    // Connected last, since both callbacks use widgets made above. The two direct calls then give
    // the first tab and highlight; until then no button is active.
    state.sidebar.tabChanged = [&state] { state.showTab(); };
    state.selectionChanges = selection.observe([&state](const std::optional<Uuid>&) { state.showSelection(); });
    state.showTab();
    state.showSelection();
}

LibrarySidebarView::~LibrarySidebarView()
{
    // The callbacks are cut before the views go, because showSelection reads recentsTab. The views
    // go next, while the State members they were given still exist.
    m_state->sidebar.tabChanged = nullptr;
    m_state->selectionChanges.reset();
    m_state->promptsView.reset();
    m_state->recentsTab.reset();
    m_state->sectionView.reset();
}

// Replaces whatever the slot holds; a null section leaves it empty. Removing a widget drops the
// box's reference, so a caller that wants to use the old one again must hold its own. The new one
// must have no parent.
void LibrarySidebarView::setSection(SidebarSlot slot, GtkWidget* section)
{
    GtkWidget* place = m_state->slots[static_cast<std::size_t>(slot)];
    while (GtkWidget* child = gtk_widget_get_first_child(place))
        gtk_box_remove(GTK_BOX(place), child);
    if (section)
        gtk_box_append(GTK_BOX(place), section);
}

GtkToggleButton* LibrarySidebarView::tabButton(SidebarTab tab) const
{
    return m_state->tabs[static_cast<std::size_t>(tab)];
}

GtkMenuButton* LibrarySidebarView::addButton() const
{
    return m_state->add;
}

GtkListBox* LibrarySidebarView::homeList() const
{
    return m_state->homeList;
}

// Belongs to the recents tab, so the pointer is good only while this view exists.
GtkListBox* LibrarySidebarView::recentsList() const
{
    return m_state->recentsTab->documents();
}

GtkListBox* LibrarySidebarView::repositoriesList() const
{
    return m_state->recentsTab->repositories();
}

// A reference into State, changeable even through a const view, and valid no longer than the view.
LibrarySidebarModel& LibrarySidebarView::model() const
{
    return m_state->sidebar;
}

// The object the section and the prompts view were both built with, not a copy.
SidebarPrompts& LibrarySidebarView::prompts() const
{
    return m_state->prompts;
}

}
