#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <adwaita.h>

#include <memory>

namespace ostrel {

class LibraryPrefetch;

// The `ostrelmd` program: one instance per user session (a second start hands its files to the
// running one over D-Bus and ends), the application model made once at start, the window
// registry with the eight scenes, the menu bar and its commands, and the application theme.
// Main thread only.
class OstrelApplication {
public:
    OstrelApplication();
    ~OstrelApplication();
    OstrelApplication(const OstrelApplication&) = delete;
    OstrelApplication& operator=(const OstrelApplication&) = delete;

    // Runs the main loop; returns the exit status.
    int run(int argc, char** argv);

    GApplication* application() const { return G_APPLICATION(m_application.get()); }

private:
    struct Running;

    void startPrefetch();
    void startup();
    void activate();
    void open(GFile** files, int count);
    void shutdown();

    GObjectPtr<AdwApplication> m_application;
    // The library read ahead while the toolkit starts; handed to the model at start-up.
    std::shared_ptr<LibraryPrefetch> m_prefetch;
    // Everything of the primary instance, from start-up to shut-down.
    std::unique_ptr<Running> m_running;
    SignalConnection m_localOptions;
    SignalConnection m_startup;
    SignalConnection m_activate;
    SignalConnection m_open;
    SignalConnection m_shutdown;
};

}
