#pragma once

#include <Shell/LaunchFlags.h>
#include <Settings/LaunchSheet.h>
#include <Shell/SplashOverlayModel.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Subscription.h>

#include <chrono>
#include <functional>
#include <optional>

namespace ostrel {

// Which file importer a reader window shows.
enum class ImporterMode { files, folder };

// The launch flow of a reader window: once per run, one second after the first window's task
// started, the launch panel (welcome or what's new) is decided; it waits while the splash covers
// the window and is presented when the splash ends. When the welcome panel closes, the choice
// made on it is carried out. Main thread only.
class LaunchFlow {
public:
    static constexpr Duration decisionDelay = std::chrono::seconds(1);

    struct Inputs {
        Clock& clock;
        LaunchFlags& flags;
        LaunchSheetDecider& decider;
        // Whether the application was asked to open a file or URL from outside.
        std::function<bool()> openedFromOutside;
    };

    // `splash` and `importer` are the window's and must outlive the flow.
    LaunchFlow(Inputs inputs, SplashOverlayModel& splash, Observable<std::optional<ImporterMode>>& importer);
    // A window closing during the wait still has the panel decided (the decision records the
    // first run), but nothing is presented or marked as seen.
    ~LaunchFlow();
    LaunchFlow(const LaunchFlow&) = delete;
    LaunchFlow& operator=(const LaunchFlow&) = delete;

    // The window's launch task: only the first window whose task starts goes on.
    void start();
    // The welcome panel's choice, carried out when the panel closes.
    void choose(WelcomeChoice choice);
    // The presenter took the panel off the screen (it clears `showing` itself first).
    void closed();
    // Something was opened from outside: no panel shows in this window, none is waiting, and
    // a panel cleared this way is not recorded as seen.
    void dropPanels();

    // What the presenter shows (`showing`) and what this window presented (`shown`).
    Observable<LaunchSheetsState>& launchSheet() { return m_launchSheet; }
    const std::optional<LaunchSheet>& waiting() const { return m_waiting; }
    const std::optional<WelcomeChoice>& welcomeChoice() const { return m_welcomeChoice; }

private:
    void decide();
    void present(LaunchSheet sheet);
    void splashChanged(bool visible);

    Inputs m_inputs;
    SplashOverlayModel& m_splash;
    Observable<std::optional<ImporterMode>>& m_importer;
    Observable<LaunchSheetsState> m_launchSheet;
    std::optional<LaunchSheet> m_waiting;
    std::optional<WelcomeChoice> m_welcomeChoice;
    Timer m_wait;
    Subscription m_splashChanges;
};

}
