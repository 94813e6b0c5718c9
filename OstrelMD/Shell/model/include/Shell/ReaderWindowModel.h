#pragma once

#include <Shell/LaunchFlags.h>
#include <Shell/LaunchFlow.h>
#include <Settings/LaunchSheet.h>
#include <Shell/SplashOverlayModel.h>

#include <Focus/FocusedValues.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// What every reader window shares with the application.
struct ReaderWindowEnvironment {
    Clock& clock;
    LaunchFlags& flags;
    LaunchSheetDecider& launchSheets;
    // The application model's flag: asked to open a file or URL from outside.
    std::function<bool()> openedFromOutside;
    std::function<void()> markOpenedFromOutside;
};

// The state of one reader window that belongs to the window rather than to a document: its
// selection, which sheet or panel is up, the splash and launch flow, and the values it publishes
// for the menus. Main thread only; the environment must outlive it.
class ReaderWindowModel {
public:
    ReaderWindowModel(ReaderWindowEnvironment& environment, std::optional<Uuid> documentID);
    ~ReaderWindowModel();
    ReaderWindowModel(const ReaderWindowModel&) = delete;
    ReaderWindowModel& operator=(const ReaderWindowModel&) = delete;

    // The selection: a library scope or a document pointer; none is Home.
    Observable<std::optional<Uuid>>& documentID() { return m_documentID; }
    const Observable<std::optional<Uuid>>& documentID() const { return m_documentID; }
    Observable<std::optional<ImporterMode>>& importer() { return m_importer; }
    Observable<bool>& creatingFile() { return m_creatingFile; }
    Observable<bool>& convertingWord() { return m_convertingWord; }
    Observable<bool>& githubShown() { return m_githubShown; }
    Observable<bool>& outlineShown() { return m_outlineShown; }
    const Observable<bool>& outlineShown() const { return m_outlineShown; }
    // Whether the outline's column fits beside the document; the window's layout sets it. Where it
    // does not, the Outline command shows the outline over the document instead, for one choice.
    Observable<bool>& outlineFits() { return m_outlineFits; }
    Observable<bool>& outlineOver() { return m_outlineOver; }
    // The outline the Outline command stands for: the column where it fits, else the one over the
    // document.
    bool outlineVisible() const;
    void showOutline(bool shown);
    // The outline over the document was closed (a choice made in it, Escape).
    void closeOutlineOver() { m_outlineOver.set(false); }

    SplashOverlayModel& splash() { return m_splash; }
    LaunchFlow& launch() { return m_launch; }
    FocusedValues& focusedValues() { return m_focused; }

    // The window appeared: the splash starts counting and the launch task runs.
    void appeared();

    // Files and URLs handed to this window from outside. The launch panels step aside for them.
    // FIXME: until the document view opens them, the window only records what it received.
    void openFromOutside(const std::vector<std::string>& uris);
    Observable<std::vector<std::string>>& received() { return m_received; }

private:
    void publishWindowValues();

    ReaderWindowEnvironment& m_environment;
    Observable<std::optional<Uuid>> m_documentID;
    Observable<std::optional<ImporterMode>> m_importer;
    Observable<bool> m_creatingFile { false };
    Observable<bool> m_convertingWord { false };
    Observable<bool> m_githubShown { false };
    Observable<bool> m_outlineShown { true };
    Observable<bool> m_outlineFits { true };
    Observable<bool> m_outlineOver { false };
    Observable<std::vector<std::string>> m_received;
    SplashOverlayModel m_splash;
    LaunchFlow m_launch;
    FocusedValues m_focused;
    std::vector<Subscription> m_outlineChanges;
};

}
