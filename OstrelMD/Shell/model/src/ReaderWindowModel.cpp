/*
 * Holds the state behind a reader window and links commands to it. Construction publishes the file
 * commands and the outline flag into m_focused, then observes the outline values so that the flag
 * is refreshed when they change. The file commands only set observables such as m_importer or
 * m_creatingFile; appeared() starts the splash timer before the launch flow.
 */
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
    // The outline flag's title in the View menu follows the outline.
    m_outlineChanges.push_back(m_outlineShown.observe([this](const bool&) { m_focused.refresh(); }));
    m_outlineChanges.push_back(m_outlineOver.observe([this](const bool&) { m_focused.refresh(); }));
    // Wide enough again, the column stands for the outline: the one over the document goes.
    m_outlineChanges.push_back(m_outlineFits.observe([this](const bool& fits) {
        if (fits)
            m_outlineOver.set(false);
        m_focused.refresh();
    }));
}

bool ReaderWindowModel::outlineVisible() const
{
    // Two separate values: while the column fits, m_outlineShown decides; otherwise m_outlineOver
    // does. Narrowing the window leaves m_outlineShown as it was, so the column comes back in the
    // same state.
    return m_outlineFits.get() ? m_outlineShown.get() : m_outlineOver.get();
}

void ReaderWindowModel::showOutline(bool shown)
{
    // Must pick by the same test as outlineVisible(), or the menu's flag would not read back what
    // it had just set.
    if (m_outlineFits.get())
        m_outlineShown.set(shown);
    else
        m_outlineOver.set(shown);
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
        [this] { return outlineVisible(); },
        [this](bool shown) { showOutline(shown); },
    });
}

void ReaderWindowModel::appeared()
{
    m_splash.shown();
    m_launch.start();
}

void ReaderWindowModel::openFromOutside(const std::vector<std::string>& uris)
{
    // An empty list changes nothing: the launch panels stay and m_received keeps its last URIs.
    if (uris.empty())
        return;
    if (m_environment.markOpenedFromOutside)
        m_environment.markOpenedFromOutside();
    // Before m_received is set, so that its observers run with the launch panels already dropped.
    m_launch.dropPanels();
    m_received.set(uris);
}

}
