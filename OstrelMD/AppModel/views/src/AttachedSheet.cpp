#include <AppModel/AttachedSheet.h>

#include <PlatformKit/MainLoop.h>

#include <string>
#include <utility>

namespace ostrel {

namespace {

bool isHeading(GtkWidget* widget)
{
    for (const char* style : { "heading", "title-1", "title-2", "title-3", "title-4" }) {
        if (gtk_widget_has_css_class(widget, style))
            return true;
    }
    return false;
}

// The text of the first heading in the sheet, depth first; empty when it has none.
std::string headingText(GtkWidget* widget)
{
    if (GTK_IS_LABEL(widget) && isHeading(widget))
        return gtk_label_get_text(GTK_LABEL(widget));
    for (auto* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto text = headingText(child); !text.empty())
            return text;
    }
    return {};
}

}

AttachedSheet::AttachedSheet(GtkWindow* parent, GtkWidget* content, std::function<void()> onDismissed)
    : m_window(refGObject(GTK_WINDOW(gtk_window_new())))
    , m_onDismissed(std::move(onDismissed))
{
    gtk_window_set_transient_for(m_window.get(), parent);
    gtk_window_set_modal(m_window.get(), TRUE);
    gtk_window_set_destroy_with_parent(m_window.get(), TRUE);
    setContent(content);
    // Escape closes the sheet like its close button.
    auto* shortcuts = gtk_shortcut_controller_new();
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
            gtk_named_action_new("window.close")));
    gtk_widget_add_controller(GTK_WIDGET(m_window.get()), shortcuts);
    m_closeRequest = connectSignal(m_window.get(), "close-request", [this](GtkWindow*) -> gboolean {
        dismiss();
        return TRUE;
    });
    gtk_window_present(m_window.get());
}

void AttachedSheet::setContent(GtkWidget* content)
{
    gtk_window_set_child(m_window.get(), content);
    // A screen reader names a window by its title; a sheet is known by its heading.
    auto title = headingText(content);
    gtk_window_set_title(m_window.get(), title.empty() ? nullptr : title.c_str());
}

AttachedSheet::~AttachedSheet()
{
    *m_alive = false;
    close();
}

std::function<void()> AttachedSheet::dismissFunction()
{
    return [alive = std::weak_ptr<bool>(m_alive), this] {
        if (alive.lock())
            dismiss();
    };
}

void AttachedSheet::close()
{
    m_closeRequest.disconnect();
    m_onDismissed = nullptr;
    if (m_window)
        gtk_window_destroy(m_window.get());
}

void AttachedSheet::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    // The owner usually destroys this sheet in answer: not from inside its own signal.
    MainLoop::post([alive = std::weak_ptr<bool>(m_alive), this] {
        if (!alive.lock())
            return;
        if (auto onDismissed = std::exchange(m_onDismissed, nullptr))
            onDismissed();
        if (alive.lock())
            close();
    });
}

}
