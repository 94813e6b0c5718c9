#pragma once

#include <LibraryBrowser/LibrarySidebarModel.h>

#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <optional>

namespace ostrel {

// Asks for the new project's name while the sidebar holds a new-project request, starting from
// the request's suggested name; "Create" makes the project, any other answer drops the request.
class SidebarNewProjectPrompt {
public:
    SidebarNewProjectPrompt(GtkWindow* parent, LibrarySidebarModel& sidebar);
    ~SidebarNewProjectPrompt();
    SidebarNewProjectPrompt(const SidebarNewProjectPrompt&) = delete;
    SidebarNewProjectPrompt& operator=(const SidebarNewProjectPrompt&) = delete;

    // The dialog while it shows, and its name field.
    GtkWindow* dialog() const { return m_dialog; }
    GtkEditable* nameField() const { return m_name; }

private:
    void update(const std::optional<LibrarySidebarModel::NewProjectRequest>& request);
    void close();

    GtkWindow* m_parent;
    LibrarySidebarModel& m_sidebar;
    GtkWindow* m_dialog = nullptr;
    GtkEditable* m_name = nullptr;
    std::optional<Uuid> m_shown;
    Subscription m_requests;
};

// The name a project gets from the typed text: white space and line breaks trimmed.
std::string trimmedProjectName(const std::string& text);

}
