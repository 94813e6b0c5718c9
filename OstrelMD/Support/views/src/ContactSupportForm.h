#pragma once

#include <Support/ContactSupportModel.h>

#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <functional>
#include <vector>

namespace ostrel {

// The request form bound to the model: topic, subject, message, the reply address or the
// confirmed one, the code step while confirming, the support information, the problem and the
// buttons. Decides nothing itself. Main thread only.
class ContactSupportForm {
public:
    enum class Field { subject, message, email, code };

    // `model` must outlive the form.
    ContactSupportForm(ContactSupportModel& model, std::function<void()> close);
    ~ContactSupportForm();
    ContactSupportForm(const ContactSupportForm&) = delete;
    ContactSupportForm& operator=(const ContactSupportForm&) = delete;

    GtkWidget* widget() const { return m_root; }
    // Shows the model's values; called on every change of the model.
    void refresh();
    // The first focus: the subject while it is empty, else the message.
    void focusFirstField();
    void focus(Field field);
    // Return outside a text editor: the primary button, when it is enabled.
    void activateDefault();

    // For tests: the parts a person sees and uses.
    GtkWidget* primaryButton() const { return m_primary; }
    GtkWidget* part(const char* name) const;

private:
    GtkWidget* buildRequestSection();
    GtkWidget* buildSenderSection();
    GtkWidget* buildButtons();
    GtkWidget* buildCodeStep();
    void bindInput();
    void setEntryText(GtkWidget* entry, const std::string& text);

    ContactSupportModel& m_model;
    std::function<void()> m_close;
    GtkWidget* m_root = nullptr; // a reference of our own

    GtkWidget* m_topic = nullptr;
    GtkWidget* m_subject = nullptr;
    GtkWidget* m_message = nullptr;
    GtkWidget* m_replyTo = nullptr;
    GtkWidget* m_emailRow = nullptr;
    GtkWidget* m_email = nullptr;
    GtkWidget* m_codeStep = nullptr;
    GtkWidget* m_codeText = nullptr;
    GtkWidget* m_code = nullptr;
    GtkWidget* m_resend = nullptr;
    GtkWidget* m_changeEmail = nullptr;
    GtkWidget* m_includesInfo = nullptr;
    GtkWidget* m_info = nullptr;
    GtkWidget* m_infoLabel = nullptr;
    GtkWidget* m_footer = nullptr;
    GtkWidget* m_problem = nullptr;
    GtkWidget* m_spinner = nullptr;
    GtkWidget* m_cancel = nullptr;
    GtkWidget* m_primary = nullptr;

    // Set while the form writes into its own widgets, so their change signals are not taken
    // for the user's typing.
    bool m_refreshing = false;
    ContactSupportModel::Stage::Kind m_shownStage = ContactSupportModel::Stage::Kind::editing;
    std::vector<SignalConnection> m_connections;
};

}
