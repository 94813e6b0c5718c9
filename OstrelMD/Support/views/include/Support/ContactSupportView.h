#pragma once

#include <Support/ContactSupportModel.h>
#include <Support/ContactSupportSetup.h>

#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <stop_token>

namespace ostrel {

class ContactSupportForm;
class ContactSupportSentView;

// The content of the Contact Support window: the notice that support is not set up, the request
// form (with the code step while the address is confirmed), or the confirmation that the request
// was sent. The model is made once, when the stored pass has been read, and lives as long as the
// view. Main thread only.
class ContactSupportView {
public:
    // `close` closes the window ("Cancel", "Done", Escape).
    ContactSupportView(ContactSupportSetup setup, std::function<void()> close);
    ~ContactSupportView();
    ContactSupportView(const ContactSupportView&) = delete;
    ContactSupportView& operator=(const ContactSupportView&) = delete;

    // Owned by the view; the caller puts it into a window.
    GtkWidget* widget() const { return m_root; }
    // Empty until the stored pass has been read, and always without a configuration.
    ContactSupportModel* model() const { return m_model.get(); }
    // The page shown: "waiting", "unavailable", "form" or "sent".
    std::string page() const;

private:
    void createModel(SupportSender sender);
    void showStage();

    ContactSupportSetup m_setup;
    std::function<void()> m_close;
    GtkWidget* m_root = nullptr; // a reference of our own
    GtkWidget* m_stack = nullptr;
    GtkEventController* m_keys = nullptr; // owned by m_stack
    std::unique_ptr<ContactSupportModel> m_model;
    std::unique_ptr<ContactSupportForm> m_form;
    std::unique_ptr<ContactSupportSentView> m_sent;
    std::stop_source m_senderRead;
    Subscription m_modelChanges;
};

}
