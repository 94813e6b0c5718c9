/*
 * Decides after a claimed launch which sheet to present, holds it back while the splash is
 * visible, and acts on the welcome choice once the sheet closes. start() schedules decide(), whose
 * sheet is shown at once or parked in m_waiting until splashChanged() releases it. closed() then
 * records the sheet as shown and may open the importer.
 */
#include <Shell/LaunchFlow.h>

namespace ostrel {

LaunchFlow::LaunchFlow(Inputs inputs, SplashOverlayModel& splash, Observable<std::optional<ImporterMode>>& importer)
    : m_inputs(std::move(inputs))
    , m_splash(splash)
    , m_importer(importer)
{
    m_splashChanges = m_splash.visible().observe([this](const bool& visible) { splashChanged(visible); });
}

LaunchFlow::~LaunchFlow()
{
    // The observer and the timer both capture this, so both are ended here. A decision still
    // pending asks the decider all the same, but its answer is dropped.
    m_splashChanges.reset();
    if (m_wait.isPending()) {
        m_wait.cancel();
        bool outside = m_inputs.openedFromOutside && m_inputs.openedFromOutside();
        (void)m_inputs.decider.sheetToShow(outside);
    }
}

void LaunchFlow::start()
{
    if (!m_inputs.flags.claimLaunch())
        return;
    m_wait = m_inputs.clock.schedule(decisionDelay, [this] { decide(); });
}

void LaunchFlow::decide()
{
    bool outside = m_inputs.openedFromOutside && m_inputs.openedFromOutside();
    auto sheet = m_inputs.decider.sheetToShow(outside);
    if (m_splash.isVisible()) {
        // This may be empty, and then splashChanged() has nothing to present.
        m_waiting = sheet;
        return;
    }
    if (sheet)
        present(*sheet);
    else
        m_launchSheet.set({});
}

void LaunchFlow::present(LaunchSheet sheet)
{
    m_launchSheet.set(LaunchSheetsState { sheet, sheet });
}

void LaunchFlow::splashChanged(bool visible)
{
    if (visible || !m_waiting)
        return;
    auto sheet = *std::exchange(m_waiting, std::nullopt);
    present(sheet);
}

void LaunchFlow::choose(WelcomeChoice choice)
{
    m_welcomeChoice = choice;
}

void LaunchFlow::closed()
{
    auto state = m_launchSheet.get();
    // Emptying shown keeps a second call from marking the sheet or opening the importer again.
    auto shown = std::exchange(state.shown, std::nullopt);
    m_launchSheet.set(state);
    if (!shown)
        return;
    m_inputs.decider.markShown(*shown);
    if (*shown != LaunchSheet::welcome)
        return;
    // A welcome sheet closed without a choice counts as start, which opens nothing.
    switch (std::exchange(m_welcomeChoice, std::nullopt).value_or(WelcomeChoice::start)) {
    case WelcomeChoice::openFile:
        m_importer.set(ImporterMode::files);
        break;
    case WelcomeChoice::addFolder:
        m_importer.set(ImporterMode::folder);
        break;
    case WelcomeChoice::start:
        break;
    }
}

void LaunchFlow::dropPanels()
{
    m_waiting.reset();
    m_launchSheet.set({});
}

}
