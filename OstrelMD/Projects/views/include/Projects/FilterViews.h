#pragma once

#include <Projects/FilterMenus.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// The strip over the list that names the active filter and clears it.
GtkWidget* filterBar(const std::string& text, std::function<void()> clear);

// The toolbar's "Labels" menu button. The list owns the chosen set: it hands the menu the set
// and a setter, and calls setChosen() when the set changes elsewhere.
class LabelFilterMenuButton {
public:
    LabelFilterMenuButton(AppModel& model, std::set<Uuid> chosen, std::function<void(std::set<Uuid>)> setChosen);
    GtkWidget* widget() const { return m_button.get(); }
    void setChosen(std::set<Uuid> chosen);

private:
    void rebuild();

    AppModel& m_model;
    LabelFilterMenu m_menu;
    std::function<void(std::set<Uuid>)> m_write;
    GObjectPtr<GtkWidget> m_button;
    Subscription m_labels;
};

// The toolbar's "In" menu button of a label scope.
class ProjectFilterMenuButton {
public:
    ProjectFilterMenuButton(AppModel& model, std::optional<Uuid> project, std::function<void(std::optional<Uuid>)> setProject);
    GtkWidget* widget() const { return m_button.get(); }
    void setProject(std::optional<Uuid> project);

private:
    void rebuild();

    AppModel& m_model;
    ProjectFilterMenu m_menu;
    std::function<void(std::optional<Uuid>)> m_write;
    GObjectPtr<GtkWidget> m_button;
    Subscription m_projects;
};

}
