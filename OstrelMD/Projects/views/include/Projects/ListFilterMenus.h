#pragma once

#include <Projects/FilterViews.h>

#include <AppModel/AppModel.h>
#include <LibraryBrowser/LibraryListModel.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <optional>
#include <set>

namespace ostrel {

// The document list's filter menu for its toolbar: "In" while a label is the scope, "Labels" in
// every other scope. The list keeps the filters per scope; the menus show the scope's filter and
// write a choice back, and follow the list when it clears or changes scope. Main thread; the
// model and the list outlive it.
class ListFilterMenus {
public:
    ListFilterMenus(AppModel& model, LibraryListModel& list);
    ListFilterMenus(const ListFilterMenus&) = delete;
    ListFilterMenus& operator=(const ListFilterMenus&) = delete;

    // Holds both menu buttons; the one that does not fit the scope is hidden.
    GtkWidget* widget() const { return m_slot.get(); }
    GtkWidget* labelsButton() const { return m_labels.widget(); }
    GtkWidget* projectButton() const { return m_project.widget(); }

private:
    void follow();
    void chooseLabels(std::set<Uuid> chosen);
    void chooseProject(std::optional<Uuid> project);

    LibraryListModel& m_list;
    // What the buttons were last given, so a write that comes back from the list is not
    // handed to them again while their own menu is acting.
    std::set<Uuid> m_chosen;
    std::optional<Uuid> m_chosenProject;
    LabelFilterMenuButton m_labels;
    ProjectFilterMenuButton m_project;
    GObjectPtr<GtkWidget> m_slot;
    Subscription m_changed;
};

}
