#pragma once

#include <Settings/LaunchSheets.h>
#include <RenderKit/ReaderView.h>
#include <Settings/SettingsContext.h>

#include <AppModel/StoredAppearance.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <optional>

namespace ostrel {

class ReaderWebView;
class SystemSchemeReaderView;

// The What's New window: the release notes of the running version, else of the newest earlier
// version that has notes, drawn by the reader with the user's appearance; "No Notes" without
// any. Links in the notes do nothing. Main thread only.
class WhatsNewWindow {
public:
    // `context` must outlive the window; `destroyed` runs when the user closes it.
    WhatsNewWindow(const SettingsContext& context, std::string currentVersion, std::function<void()> destroyed);
    ~WhatsNewWindow();
    WhatsNewWindow(const WhatsNewWindow&) = delete;
    WhatsNewWindow& operator=(const WhatsNewWindow&) = delete;

    GtkWindow* window() const { return m_window ? m_window->get() : nullptr; }
    // Shows the window once the reader has drawn the notes, or after a bounded wait.
    void present();
    bool notesShown() const { return m_notesShown; }
    // The notes shown; empty while "No Notes" is.
    const std::optional<VersionNotes>& notes() const { return m_notes; }

private:
    ReaderView::Inputs inputs();
    void presentWaiting();

    const SettingsContext& m_context;
    StoredAppearance m_appearance;
    std::optional<VersionNotes> m_notes;
    std::unique_ptr<ReaderWebView> m_reader;
    std::unique_ptr<SystemSchemeReaderView> m_readerView;
    Subscription m_appearanceChanges;
    bool m_notesShown = false;
    bool m_presentRequested = false;
    Timer m_notesWait;
    std::unique_ptr<OwnedWindow> m_window;
};

}
