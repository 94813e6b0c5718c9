/*
 * Builds the About window once, then keeps its status line and its two buttons in step with the
 * updater. Changes in the observed updater values, a copy and the end of the "Copied" period lead
 * to refresh(), which reads the current state again instead of using the value it was told about.
 * present() has the updater bring itself up to date before the window shows. The callbacks hold
 * `this`, so they are disconnected before the window and its widgets go.
 */
#include <Settings/AboutWindow.h>

#include <Settings/AboutInfo.h>
#include <Settings/AppUpdater.h>
#include <Settings/InstallLocation.h>

#include <Resources/ApplicationResources.h>

namespace ostrel {

namespace {

// A plain button in link style, not a GtkLinkButton: the click does what the caller connects, so
// the same look serves the web address and the links that open other windows of the application.
GtkWidget* linkButton(const char* label)
{
    auto* button = gtk_button_new_with_label(label);
    gtk_widget_add_css_class(button, "link");
    gtk_widget_add_css_class(button, "flat");
    return button;
}

}

// refresh() writes to m_status, m_checkButton and m_copyButton without a null check, so these must
// exist before the updater is observed at the end. They are plain pointers into the widget tree,
// which the window owns.
AboutWindow::AboutWindow(const SettingsContext& context, const InfoDictionary& info, std::function<void()> destroyed)
    : m_context(context)
    , m_info(info)
{
    auto* window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "About Ostrel MD");
    if (context.application)
        gtk_window_set_application(GTK_WINDOW(window), context.application);
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    m_window = std::make_unique<OwnedWindow>(GTK_WINDOW(window), std::move(destroyed));
    // Escape closes it, as it closes the other dialogs.
    auto* shortcuts = gtk_shortcut_controller_new();
    // "window.close" is GtkWindow's own action, so Escape takes the same way out as the close
    // button. The zero modifier means Escape alone, not with Ctrl or Shift.
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)), gtk_named_action_new("window.close")));
    gtk_widget_add_controller(window, shortcuts);

    auto* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    auto* header = adw_header_bar_new();
    // Without a title widget the header bar would show the window title; the empty label leaves
    // the name to the large heading below.
    adw_header_bar_set_title_widget(ADW_HEADER_BAR(header), gtk_label_new(""));
    gtk_box_append(GTK_BOX(outer), header);
    auto* stack = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    // The margins set below add 24 on either side, so a content width of 460 - 48 = 412 makes the
    // whole column 460 wide.
    gtk_widget_set_size_request(stack, 460 - 48, -1);
    for (auto edge : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        edge(stack, 24);
    gtk_box_append(GTK_BOX(outer), stack);

    auto* heading = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    auto* icon = gtk_image_new_from_resource(applicationIconResource);
    gtk_image_set_pixel_size(GTK_IMAGE(icon), 84);
    // The picture says nothing that the name under it doesn't, so screen readers skip it. The -1
    // ends the variadic list and must stay.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(heading), icon);
    auto* name = gtk_label_new("Ostrel MD");
    gtk_widget_add_css_class(name, "title-2");
    gtk_box_append(GTK_BOX(heading), name);
    auto* version = gtk_label_new(AboutInfo::versionLine(info).c_str());
    gtk_widget_add_css_class(version, "dim-label");
    gtk_label_set_selectable(GTK_LABEL(version), TRUE);
    gtk_box_append(GTK_BOX(heading), version);
    auto* updates = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(updates, GTK_ALIGN_CENTER);
    m_status = gtk_label_new("");
    gtk_label_set_wrap(GTK_LABEL(m_status), TRUE);
    gtk_label_set_justify(GTK_LABEL(m_status), GTK_JUSTIFY_CENTER);
    gtk_box_append(GTK_BOX(updates), m_status);
    m_checkButton = gtk_button_new_with_label("Check Now");
    gtk_widget_add_css_class(m_checkButton, "pill");
    gtk_widget_set_valign(m_checkButton, GTK_ALIGN_CENTER);
    // Visibility is settled here, once; refresh() changes the button's label and sensitivity but
    // never shows or hides it.
    gtk_widget_set_visible(m_checkButton, context.updater.isRunning());
    gtk_box_append(GTK_BOX(updates), m_checkButton);
    gtk_box_append(GTK_BOX(heading), updates);
    gtk_box_append(GTK_BOX(stack), heading);

    gtk_box_append(GTK_BOX(stack), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));

    auto* links = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 14);
    gtk_widget_set_halign(links, GTK_ALIGN_CENTER);
    auto* website = linkButton(AboutInfo::websiteHost().c_str());
    auto* help = linkButton("Help");
    auto* whatsNew = linkButton("What’s New");
    auto* support = linkButton("Contact Support");
    for (auto* button : { website, help, whatsNew, support })
        gtk_box_append(GTK_BOX(links), button);
    gtk_box_append(GTK_BOX(stack), links);

    auto* bottom = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    m_copyButton = gtk_button_new_with_label("Copy Support Info");
    gtk_widget_set_tooltip_text(m_copyButton, "Copies the version and system information for an email to support.");
    gtk_box_append(GTK_BOX(bottom), m_copyButton);
    auto* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(bottom), space);
    std::string copyright(AboutInfo::copyright);
    auto* notice = gtk_label_new(copyright.c_str());
    gtk_widget_add_css_class(notice, "caption");
    gtk_widget_add_css_class(notice, "dim-label");
    gtk_box_append(GTK_BOX(bottom), notice);
    gtk_box_append(GTK_BOX(stack), bottom);
    adw_window_set_content(ADW_WINDOW(window), outer);

    m_signals.push_back(connectSignal(website, "clicked", [] {
        std::string url(AboutInfo::websiteURL);
        g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr);
    }));
    // The handler keeps the pointer, not a copy of the text, so pass string literals or text that
    // outlives the connection.
    auto opens = [this](const char* identifier) {
        return [this, identifier] {
            if (m_context.openWindow)
                m_context.openWindow(identifier);
        };
    };
    m_signals.push_back(connectSignal(help, "clicked", opens("help")));
    m_signals.push_back(connectSignal(whatsNew, "clicked", opens("whatsNew")));
    m_signals.push_back(connectSignal(support, "clicked", opens("support")));
    m_signals.push_back(connectSignal(m_checkButton, "clicked", [this] { m_context.updater.checkForUpdates(); }));
    m_signals.push_back(connectSignal(m_copyButton, "clicked", [this] { copySupportInfo(); }));
    auto& updater = context.updater;
    m_subscriptions.push_back(updater.available.observe([this](const auto&) { refresh(); }));
    m_subscriptions.push_back(updater.canCheck.observe([this](bool) { refresh(); }));
    m_subscriptions.push_back(updater.lastCheck.observe([this](const auto&) { refresh(); }));
    m_subscriptions.push_back(updater.upToDate.observe([this](bool) { refresh(); }));
    // The status label was made empty; this first pass gives it its text and sets the buttons.
    refresh();
}

// Observers and signal handlers go first, since they call refresh() on widgets that
// m_window.reset() destroys.
AboutWindow::~AboutWindow()
{
    m_subscriptions.clear();
    m_signals.clear();
    m_window.reset();
}

// The explicit refresh() covers what no observer reports: the install location, which goes into
// the status text and is looked up anew on each pass.
void AboutWindow::present()
{
    m_context.updater.refresh();
    refresh();
    m_window->present();
}

// Can be called at any time after construction and as often as wanted, since it derives everything
// from the updater and m_copied. With a release available the status has full contrast and the
// button reads "Install…"; without one the status is dimmed and it reads "Check Now". The click
// handler is the same in both cases.
void AboutWindow::refresh()
{
    auto& updater = m_context.updater;
    auto text = updater.statusText(installLocationProblem(applicationFolder()));
    gtk_label_set_text(GTK_LABEL(m_status), text.c_str());
    if (updater.available.get())
        gtk_widget_remove_css_class(m_status, "dim-label");
    else
        gtk_widget_add_css_class(m_status, "dim-label");
    gtk_button_set_label(GTK_BUTTON(m_checkButton), updater.available.get() ? "Install…" : "Check Now");
    gtk_widget_set_sensitive(m_checkButton, updater.canCheck.get());
    gtk_button_set_label(GTK_BUTTON(m_copyButton), m_copied ? "Copied" : "Copy Support Info");
}

// Uses the same status text as the label, so what the user pastes to support matches what the
// window says.
std::string AboutWindow::supportInfo() const
{
    return AboutInfo::supportInfo(m_info, AboutInfo::systemLine(),
        m_context.updater.statusText(installLocationProblem(applicationFolder())));
}

// The clipboard is reached through the shown window, hence the check. m_copied then turns the
// button's label to "Copied" until the scheduled callback clears it and refreshes again.
void AboutWindow::copySupportInfo()
{
    if (auto* shown = window()) {
        auto text = supportInfo();
        gdk_clipboard_set_text(gtk_widget_get_clipboard(GTK_WIDGET(shown)), text.c_str());
    }
    m_copied = true;
    refresh();
    m_copiedReset = m_context.clock.schedule(copiedDuration, [this] {
        m_copied = false;
        refresh();
    });
}

}
