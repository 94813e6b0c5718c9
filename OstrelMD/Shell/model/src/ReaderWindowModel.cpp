#include <Shell/ReaderWindowModel.h>

#include <Focus/FocusedAction.h>

namespace ostrel {

ReaderWindowModel::ReaderWindowModel(ReaderWindowEnvironment& environment, std::optional<Uuid> documentID)
    : m_environment(environment)
    , m_documentID(documentID)
    , m_splash(environment.clock, environment.flags.claimSplash())
    , m_launch(LaunchFlow::Inputs { environment.clock, environment.flags, environment.launchSheets, environment.openedFromOutside },
          m_splash, m_importer)
{
    publishWindowValues();
    // The outline flag's title in the View menu follows the flag.
    m_outlineChanges = m_outlineShown.observe([this](const bool&) { m_focused.refresh(); });
}

ReaderWindowModel::~ReaderWindowModel() = default;

void ReaderWindowModel::publishWindowValues()
{
    m_focused.publish<FocusedCallback>(FocusedKey::openFile, [this] { m_importer.set(ImporterMode::files); });
    m_focused.publish<FocusedCallback>(FocusedKey::newFile, [this] { m_creatingFile.set(true); });
    m_focused.publish<FocusedCallback>(FocusedKey::addFolder, [this] { m_importer.set(ImporterMode::folder); });
    m_focused.publish<FocusedCallback>(FocusedKey::convertWord, [this] { m_convertingWord.set(true); });
    m_focused.publish<FocusedCallback>(FocusedKey::openFromGitHub, [this] { m_githubShown.set(true); });
    m_focused.publish(FocusedKey::outlineShown, FocusedBinding<bool> {
        [this] { return m_outlineShown.get(); },
        [this](bool shown) { m_outlineShown.set(shown); },
    });
}

void ReaderWindowModel::appeared()
{
    m_splash.shown();
    m_launch.start();
}

void ReaderWindowModel::openFromOutside(const std::vector<std::string>& uris)
{
    if (uris.empty())
        return;
    if (m_environment.markOpenedFromOutside)
        m_environment.markOpenedFromOutside();
    m_launch.dropPanels();
    m_received.set(uris);
}

}
