#pragma once

#include <Support/ContactSupportModel.h>

#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <functional>

namespace ostrel {

// The confirmation once the ticket was accepted: its reference, where the e-mail goes, "Done".
class ContactSupportSentView {
public:
    ContactSupportSentView(const ContactSupportModel& model, std::function<void()> close);
    ~ContactSupportSentView();
    ContactSupportSentView(const ContactSupportSentView&) = delete;
    ContactSupportSentView& operator=(const ContactSupportSentView&) = delete;

    GtkWidget* widget() const { return m_root; }
    GtkWidget* doneButton() const { return m_done; }

private:
    GtkWidget* m_root = nullptr; // a reference of our own
    GtkWidget* m_done = nullptr;
    SignalConnection m_clicked;
};

}
