#pragma once

#include <Projects/NewProjectPrompt.h>

#include <PlatformKit/GObjectPtr.h>

#include <adwaita.h>
#include <gtk/gtk.h>

#include <functional>
#include <optional>

namespace ostrel {

// The "New Project" alert over a window: a name field proposing the request's name, Create
// (enabled for a name that is not blank) and Cancel. The owner sets the request; when the alert
// closes, `ended` tells the owner to clear it.
class NewProjectPromptView {
public:
    NewProjectPromptView(GtkWindow* parent, NewProjectPromptState::Create create, std::function<void()> ended = {});
    ~NewProjectPromptView();
    NewProjectPromptView(const NewProjectPromptView&) = delete;
    NewProjectPromptView& operator=(const NewProjectPromptView&) = delete;

    // Shows the alert exactly while a request is held.
    void setRequest(std::optional<NewProjectRequest> request);
    NewProjectPromptState& state() { return m_state; }
    AdwMessageDialog* dialog() const { return m_dialog.get(); }
    GtkWidget* nameEntry() const { return m_entry; }

private:
    void show();
    void hide();

    GtkWindow* m_parent;
    NewProjectPromptState m_state;
    std::function<void()> m_ended;
    GObjectPtr<AdwMessageDialog> m_dialog;
    GtkWidget* m_entry = nullptr;
};

}
