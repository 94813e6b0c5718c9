/*
 * Shows one of four stack pages: a notice when there is no configuration, an empty page while the
 * sender is being read, the form, or the confirmation. The constructor picks the first page and,
 * given a configuration, leads to createModel, either at once or through the pool's reply. From
 * then on a change of the model runs showStage, which refreshes the form or moves on to the
 * confirmation. The callbacks for keys, sender and model changes hold a bare pointer to the view,
 * so the destructor deals with them before its parts go.
 */
#include <Support/ContactSupportView.h>

#include "ContactSupportForm.h"
#include "ContactSupportSentView.h"

#include <adwaita.h>

namespace ostrel {

namespace {

constexpr const char* waitingPage = "waiting";
constexpr const char* unavailablePage = "unavailable";
constexpr const char* formPage = "form";
constexpr const char* sentPage = "sent";

GtkWidget* unavailableNotice()
{
    auto* page = adw_status_page_new();
    adw_status_page_set_title(ADW_STATUS_PAGE(page), "Support Isn\u2019t Set Up");
    adw_status_page_set_icon_name(ADW_STATUS_PAGE(page), "mail-unread-symbolic");
    adw_status_page_set_description(ADW_STATUS_PAGE(page), "This build has no support address.");
    return page;
}

}

ContactSupportView::ContactSupportView(ContactSupportSetup setup, std::function<void()> close)
    : m_setup(std::move(setup))
    , m_close(std::move(close))
{
    m_stack = gtk_stack_new();
    // A reference of the view's own: the destructor still uses m_stack, even when the window has
    // already let go of it.
    m_root = GTK_WIDGET(g_object_ref_sink(m_stack));
    gtk_stack_set_transition_type(GTK_STACK(m_stack), GTK_STACK_TRANSITION_TYPE_CROSSFADE);
    gtk_widget_set_vexpand(m_stack, TRUE);
    gtk_stack_add_named(GTK_STACK(m_stack), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), waitingPage);
    gtk_stack_add_named(GTK_STACK(m_stack), unavailableNotice(), unavailablePage);

    // Escape is Cancel (and closes the sent confirmation too); Return, where no control takes it
    // for itself, is the form's primary button.
    m_keys = gtk_shortcut_controller_new();
    auto shortcut = [this](guint key, GtkShortcutFunc action) {
        gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(m_keys),
            gtk_shortcut_new(gtk_keyval_trigger_new(key, GdkModifierType(0)), gtk_callback_action_new(action, this, nullptr)));
    };
    shortcut(GDK_KEY_Escape, [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
        auto* view = static_cast<ContactSupportView*>(data);
        if (view->m_close)
            view->m_close();
        return TRUE;
    });
    for (guint key : { GDK_KEY_Return, GDK_KEY_KP_Enter }) {
        shortcut(key, [](GtkWidget*, GVariant*, gpointer data) -> gboolean {
            auto* view = static_cast<ContactSupportView*>(data);
            // FALSE leaves the key unhandled on the other pages. page() returns a std::string, so
            // this compares the text and not two pointers.
            if (!view->m_form || view->page() != formPage)
                return FALSE;
            view->m_form->activateDefault();
            return TRUE;
        });
    }
    gtk_widget_add_controller(m_stack, m_keys);

    if (!m_setup.config) {
        gtk_stack_set_visible_child_name(GTK_STACK(m_stack), unavailablePage);
        return;
    }
    gtk_stack_set_visible_child_name(GTK_STACK(m_stack), waitingPage);
    // Copied out of m_setup, so the task on the pool holds its own callable and does not reach
    // into the view.
    auto read = m_setup.currentSender;
    // With no reader or no pool the form opens right away with an empty sender; a failed read ends
    // with the same empty sender.
    if (!read || !m_setup.pool) {
        createModel({});
        return;
    }
    // The keyring may take a moment; the form comes once it has answered.
    m_setup.pool->run([read](std::stop_token) { return read(); },
        [this](Outcome<SupportSender> sender) { createModel(sender.hasValue() ? sender.value() : SupportSender {}); },
        m_senderRead.get_token());
}

ContactSupportView::~ContactSupportView()
{
    // Stops the token given to the pool with the sender read, whose reply would call createModel
    // on this object.
    m_senderRead.request_stop();
    // The shortcuts call back into this object; the widget may outlive it.
    gtk_widget_remove_controller(m_stack, m_keys);
    // From user to used: the observer calls the form, and the form refers to the model, so the
    // model goes last.
    m_modelChanges.reset();
    m_form.reset();
    m_sent.reset();
    m_model.reset();
    g_object_unref(m_root);
}

std::string ContactSupportView::page() const
{
    // GTK gives null when no child is visible, and a std::string must not be made from null.
    const char* name = gtk_stack_get_visible_child_name(GTK_STACK(m_stack));
    return name ? name : "";
}

// Needs m_setup.config and m_setup.defaults to be set, and is meant to run once, since it adds the
// form page under a fixed name. The form is made before the observer is registered, because
// showStage uses m_form without a check.
void ContactSupportView::createModel(SupportSender sender)
{
    const auto& config = *m_setup.config;
    SupportServices services = m_setup.services ? m_setup.services(config) : SupportServices {};
    m_model = std::make_unique<ContactSupportModel>(std::move(sender), std::move(services), *m_setup.defaults, m_setup.info);
    m_form = std::make_unique<ContactSupportForm>(*m_model, m_close);
    auto* scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), m_form->widget());
    gtk_stack_add_named(GTK_STACK(m_stack), scroller, formPage);
    m_modelChanges = m_model->observe([this] { showStage(); });
    // The first stage is shown by hand, which also takes the stack off the waiting page.
    showStage();
    m_form->focusFirstField();
}

void ContactSupportView::showStage()
{
    if (m_model->stage().kind != ContactSupportModel::Stage::Kind::sent) {
        m_form->refresh();
        gtk_stack_set_visible_child_name(GTK_STACK(m_stack), formPage);
        return;
    }
    // Further changes after sending must not add a second page under the same name.
    if (m_sent)
        return;
    // Built only now, because the confirmation reads its texts from the model once, while it is
    // constructed.
    m_sent = std::make_unique<ContactSupportSentView>(*m_model, m_close);
    gtk_stack_add_named(GTK_STACK(m_stack), m_sent->widget(), sentPage);
    gtk_stack_set_visible_child_name(GTK_STACK(m_stack), sentPage);
    // Return closes through "Done".
    gtk_widget_grab_focus(m_sent->doneButton());
}

}
