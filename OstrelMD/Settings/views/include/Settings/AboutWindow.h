#pragma once

#include <Settings/BuildInfo.h>
#include <Settings/SettingsContext.h>

#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// The About window: icon, name, version and the update status, links to the website and to
// the Help, What's New and Contact Support windows, and a button that copies the support
// information. Main thread only.
class AboutWindow {
public:
    static constexpr Duration copiedDuration = std::chrono::seconds(2);

    // `context` and `info` must outlive the window; `destroyed` runs when the user closes it.
    AboutWindow(const SettingsContext& context, const InfoDictionary& info, std::function<void()> destroyed);
    ~AboutWindow();
    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    GtkWindow* window() const { return m_window ? m_window->get() : nullptr; }
    void present();

    // Puts the three support lines on the clipboard and shows "Copied" for two seconds.
    void copySupportInfo();
    std::string supportInfo() const;
    bool copied() const { return m_copied; }

private:
    void refresh();

    const SettingsContext& m_context;
    const InfoDictionary& m_info;
    GtkWidget* m_status = nullptr;
    GtkWidget* m_checkButton = nullptr;
    GtkWidget* m_copyButton = nullptr;
    bool m_copied = false;
    Timer m_copiedReset;
    std::vector<SignalConnection> m_signals;
    std::vector<Subscription> m_subscriptions;
    std::unique_ptr<OwnedWindow> m_window;
};

}
