#pragma once

#include <DocumentView/RichPrompt.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

namespace ostrel {

// Shows the link and image prompt as an alert over `parent` while the model has a request, with
// its two fields bound to the model. Main thread; lives as long as its window.
class RichPromptDialog {
public:
    RichPromptDialog(GtkWindow* parent, RichPromptModel& model);
    ~RichPromptDialog();
    RichPromptDialog(const RichPromptDialog&) = delete;
    RichPromptDialog& operator=(const RichPromptDialog&) = delete;

    // What is shown now (none when nothing is).
    AdwMessageDialog* dialog() const { return m_dialog.get(); }
    GtkEditable* addressField() const { return m_address; }
    GtkEditable* textField() const { return m_text; }

private:
    void show();
    void close();

    GtkWindow* m_parent;
    RichPromptModel& m_model;
    GObjectPtr<AdwMessageDialog> m_dialog;
    GtkEditable* m_address = nullptr;
    GtkEditable* m_text = nullptr;
    SignalConnection m_response;
    SignalConnection m_addressChanged;
    SignalConnection m_textChanged;
    Subscription m_prompt;
};

}
