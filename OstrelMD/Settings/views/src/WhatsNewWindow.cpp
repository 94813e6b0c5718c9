/*
 * Shows the latest release notes in a window of their own, or a placeholder page when there are
 * none. The constructor loads the notes into the reader straight away, but present() holds the
 * window back until the reader reports its first rendering or the wait runs out. Both ways end in
 * presentWaiting().
 */
#include <Settings/WhatsNewWindow.h>

#include "LaunchHeading.h"

#include <RenderKit/ReaderWebView.h>
#include <RenderKit/SystemSchemeReaderView.h>

#include <chrono>
#include <variant>

namespace ostrel {

namespace {

constexpr int panelSize = 520;

}

WhatsNewWindow::WhatsNewWindow(const SettingsContext& context, std::string currentVersion, std::function<void()> destroyed)
    : m_context(context)
    , m_appearance(context.settings)
    , m_notes(LaunchSheets::latestReleaseNotes(context.bundle, currentVersion))
{
    auto* window = adw_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "What’s New in Ostrel MD");
    if (context.application)
        gtk_window_set_application(GTK_WINDOW(window), context.application);
    gtk_window_set_default_size(GTK_WINDOW(window), panelSize, panelSize);
    m_window = std::make_unique<OwnedWindow>(GTK_WINDOW(window), std::move(destroyed));

    auto* outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(outer), adw_header_bar_new());
    if (!m_notes) {
        auto* empty = adw_status_page_new();
        adw_status_page_set_title(ADW_STATUS_PAGE(empty), "No Notes");
        adw_status_page_set_icon_name(ADW_STATUS_PAGE(empty), "starred-symbolic");
        gtk_widget_set_vexpand(empty, TRUE);
        gtk_box_append(GTK_BOX(outer), empty);
        adw_window_set_content(ADW_WINDOW(window), outer);
        // Without notes the reader, its view and the appearance observer are never made; inputs()
        // reads m_notes unchecked, so it may only be called past this point.
        return;
    }
    gtk_box_append(GTK_BOX(outer), launchHeading("What's New in " + m_notes->version));
    m_reader = std::make_unique<ReaderWebView>(m_appearance.readerAppearance(), context.clock);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_reader->widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Release notes", -1);
    gtk_widget_set_vexpand(m_reader->widget(), TRUE);
    gtk_widget_set_size_request(m_reader->widget(), -1, releaseNotesMinimumHeight);
    gtk_box_append(GTK_BOX(outer), m_reader->widget());
    adw_window_set_content(ADW_WINDOW(window), outer);
    m_readerView = std::make_unique<SystemSchemeReaderView>(m_reader->controller());
    m_readerView->appear(inputs());
    m_appearanceChanges = m_appearance.observe([this](std::string_view) { m_readerView->update(inputs()); });
}

WhatsNewWindow::~WhatsNewWindow()
{
    // The timer and the observer call back into this object, so they end first. The view goes
    // before the reader whose controller it was given.
    m_notesWait.cancel();
    m_appearanceChanges.reset();
    m_readerView.reset();
    m_window.reset();
    m_reader.reset();
}

void WhatsNewWindow::present()
{
    // The heading over an empty reader looks broken: wait for the notes, for a bounded time.
    if (!m_notes || m_notesShown) {
        m_window->present();
        return;
    }
    m_presentRequested = true;
    // Asking again during the wait keeps the running timer, so repeated calls can't put the window
    // off further.
    if (!m_notesWait.isPending())
        m_notesWait = m_context.clock.schedule(releaseNotesWait, [this] { presentWaiting(); });
}

void WhatsNewWindow::presentWaiting()
{
    m_notesWait.cancel();
    // Notes rendered before present() was called stop here: the window stays hidden, and
    // m_notesShown lets the later call show it at once.
    if (!m_presentRequested)
        return;
    m_presentRequested = false;
    m_window->present();
}

ReaderView::Inputs WhatsNewWindow::inputs()
{
    ReaderView::Inputs made;
    made.document = ReaderDocument { m_notes->markdown, "whats-new-" + m_notes->version, std::nullopt };
    made.appearance = m_appearance.readerAppearance();
    made.allowsRemoteImages = false;
    // Links in the notes go nowhere.
    made.onNavigationRequest = [](const std::string&) { };
    made.onEvent = [this](const ReaderEvent& event) {
        // Only the first rendering counts; one that follows an appearance change must not present
        // the window again.
        if (!std::holds_alternative<ReaderEvent::Rendered>(event.value) || m_notesShown)
            return;
        m_notesShown = true;
        presentWaiting();
    };
    return made;
}

}
