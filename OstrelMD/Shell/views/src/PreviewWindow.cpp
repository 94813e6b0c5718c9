/*
 * Shows a preview of one file in its own window, with the page made on a worker pool. The
 * constructor presents the window at once with a spinner; the job's outcome then switches the
 * stack to the page or to a failure text. Closing the window or destroying the object asks the job
 * to stop, and a shared flag keeps a late outcome from touching an object that is gone.
 */
#include <Shell/PreviewWindow.h>

#include <PlatformKit/FileDisplayText.h>

#include <PreviewProvider.h>

#include <FileCommands/FileCommandError.h>
#include <PlatformKit/WorkerPool.h>

#include <webkit/webkit.h>

#include <utility>

namespace ostrel {

namespace {

// Room for the page at the size the preview asks for, within a small screen.
constexpr int previewWidth = 860;
constexpr int previewHeight = 900;

}

PreviewWindow::PreviewWindow(GtkWindow* parent, WorkerPool& pool, std::filesystem::path file, std::function<void()> closed)
    : m_window(refGObject(GTK_WINDOW(adw_window_new())))
    , m_closed(std::move(closed))
{
    auto* window = m_window.get();
    gtk_widget_set_name(GTK_WIDGET(window), "preview.window");
    gtk_window_set_transient_for(window, parent);
    if (parent)
        gtk_window_set_application(window, gtk_window_get_application(parent));
    // Read here because the path is moved into the job further down.
    gtk_window_set_title(window, fileDisplayText(file.filename().string()).c_str());
    gtk_window_set_default_size(window, previewWidth, previewHeight);

    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(box), adw_header_bar_new());
    m_stack = GTK_STACK(gtk_stack_new());
    gtk_widget_set_vexpand(GTK_WIDGET(m_stack), TRUE);
    auto* spinner = gtk_spinner_new();
    gtk_spinner_set_spinning(GTK_SPINNER(spinner), TRUE);
    gtk_widget_set_halign(spinner, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(spinner, GTK_ALIGN_CENTER);
    // The first child added is the one a stack shows, so the spinner is visible until an outcome
    // arrives.
    gtk_stack_add_named(m_stack, spinner, "loading");
    m_failure = ADW_STATUS_PAGE(adw_status_page_new());
    adw_status_page_set_icon_name(m_failure, "dialog-warning-symbolic");
    adw_status_page_set_title(m_failure, "No Preview");
    gtk_stack_add_named(m_stack, GTK_WIDGET(m_failure), "failure");
    gtk_box_append(GTK_BOX(box), GTK_WIDGET(m_stack));
    adw_window_set_content(ADW_WINDOW(window), box);

    // Closed by its button or by the toolkit: the owner lets it go on a later turn.
    m_closeRequest = connectSignal(window, "close-request", [this](GtkWindow*) -> gboolean {
        // Returning FALSE below lets the toolkit destroy the window, so the destructor must know
        // not to destroy it again.
        m_gone = true;
        m_stop.request_stop();
        // Emptied before the call, so the owner is told at most once.
        if (auto closed = std::exchange(m_closed, nullptr))
            closed();
        return FALSE;
    });

    // The job holds only the path, never this object, so it may run on after the window is gone.
    pool.run([file = std::move(file)] { return providePreview(file).page; },
        [this, alive = std::weak_ptr<bool>(m_alive)](Outcome<std::string> outcome) {
            // Checked before any member is used: an expired pointer or a false value both mean the
            // destructor has begun.
            if (auto living = alive.lock(); !living || !*living)
                return;
            if (outcome.hasValue())
                showPage(std::move(outcome).value());
            else
                showFailure(failureText(outcome.error()));
        },
        m_stop.get_token());
    gtk_window_present(window);
}

PreviewWindow::~PreviewWindow()
{
    *m_alive = false;
    m_stop.request_stop();
    m_closeRequest.disconnect();
    if (!m_gone)
        gtk_window_destroy(m_window.get());
}

void PreviewWindow::showPage(const std::string& page)
{
    // The page is inert: no script runs and nothing outside it is loaded.
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, FALSE);
    m_page = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "settings", settings, nullptr));
    // The view keeps its own reference to the settings; this drops the one from creating them.
    g_object_unref(settings);
    gtk_widget_set_vexpand(m_page, TRUE);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_page), GTK_ACCESSIBLE_PROPERTY_LABEL, "Preview", -1);
    gtk_stack_add_named(m_stack, m_page, "page");
    // With no base address, relative links in the page have nothing to resolve against.
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(m_page), page.c_str(), nullptr);
    // The stack can switch only to a child it already holds, so this follows the adding.
    gtk_stack_set_visible_child_name(m_stack, "page");
}

void PreviewWindow::showFailure(const std::string& text)
{
    adw_status_page_set_description(m_failure, text.c_str());
    gtk_stack_set_visible_child_name(m_stack, "failure");
}

// Gives "loading", "page" or "failure"; a null name becomes an empty string, as std::string cannot
// be made from null.
std::string PreviewWindow::shown() const
{
    const char* name = gtk_stack_get_visible_child_name(m_stack);
    return name ? name : "";
}

// Empty until showFailure has set a text.
std::string PreviewWindow::failure() const
{
    const char* text = adw_status_page_get_description(m_failure);
    return text ? text : "";
}

}
