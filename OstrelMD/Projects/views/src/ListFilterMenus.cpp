/*
 * Offers one of two filter menus beside a list: projects when the list shows a label, labels
 * otherwise. The list's pipeline holds the filters; follow() copies them into the menus when the
 * list changes, and a choice in a menu goes the other way through chooseLabels() or
 * chooseProject(), followed by a reevaluation.
 */
#include <Projects/ListFilterMenus.h>

#include <utility>

namespace ostrel {

namespace {

bool isLabelScope(const LibraryScope& scope)
{
    return scope.kind == LibraryScope::Kind::label;
}

}

ListFilterMenus::ListFilterMenus(AppModel& model, LibraryListModel& list)
    : m_list(list)
    , m_labels(model, {}, [this](std::set<Uuid> chosen) { chooseLabels(std::move(chosen)); })
    , m_project(model, std::nullopt, [this](std::optional<Uuid> project) { chooseProject(project); })
    , m_slot(refGObject(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)))
{
    gtk_box_append(GTK_BOX(m_slot.get()), m_labels.widget());
    gtk_box_append(GTK_BOX(m_slot.get()), m_project.widget());
    m_changed = m_list.changed.observe([this](int) { follow(); });
    follow();
}

void ListFilterMenus::follow()
{
    const auto& scope = m_list.scope();
    bool label = isLabelScope(scope);
    gtk_widget_set_visible(m_labels.widget(), !label);
    gtk_widget_set_visible(m_project.widget(), label);
    if (label) {
        auto project = m_list.pipeline().projectFilter(scope.id);
        // The project filter is kept per label. Going from a label filtered by a project to one
        // without a filter finds no value here, which differs from m_chosenProject, so the menu is
        // reset.
        if (project != m_chosenProject) {
            m_chosenProject = project;
            m_project.setProject(project);
        }
        return;
    }
    auto chosen = m_list.pipeline().labelFilter();
    if (chosen != m_chosen) {
        m_chosen = chosen;
        m_labels.setChosen(std::move(chosen));
    }
}

void ListFilterMenus::chooseLabels(std::set<Uuid> chosen)
{
    // Recorded first, so that a follow() caused by the reevaluation sees no difference and leaves
    // the menu alone.
    m_chosen = chosen;
    m_list.pipeline().setLabelFilter(std::move(chosen));
    m_list.reevaluate();
}

void ListFilterMenus::chooseProject(std::optional<Uuid> project)
{
    const auto& scope = m_list.scope();
    // The filter is stored under the label's id, so outside a label there is nowhere to put the
    // choice.
    if (!isLabelScope(scope))
        return;
    m_chosenProject = project;
    m_list.pipeline().setProjectFilter(scope.id, project);
    m_list.reevaluate();
}

}
