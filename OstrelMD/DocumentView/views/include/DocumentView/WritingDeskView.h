#pragma once

#include <DocumentView/DeskStrip.h>
#include <DocumentView/TypewriterSounds.h>
#include <DocumentView/WritingDesks.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class Settings;
class SourceTextController;

// The Zivodav Eror for one document: its desk editor in the typewriter face, 70 characters wide with
// the typed line held in the middle, and a control strip (words, Focus, Key Sounds, Close) that
// fades 2.5 s after the pointer last moved. Without the document at the desk it says so.
class WritingDeskView {
public:
    struct Environment {
        WritingDesks* desks = nullptr;
        Settings* settings = nullptr;
        Clock* clock = nullptr;
        // Where the key sounds are read from and heard; no output: silent.
        std::filesystem::path soundsFolder;
        std::function<std::unique_ptr<KeySoundOutput>()> makeSoundOutput;
    };

    // Everything in `environment` must outlive the view. `close` closes the desk's window.
    WritingDeskView(Environment environment, Uuid pointer, std::function<void()> close);
    ~WritingDeskView();
    WritingDeskView(const WritingDeskView&) = delete;
    WritingDeskView& operator=(const WritingDeskView&) = delete;

    GtkWidget* widget() const { return GTK_WIDGET(m_root.get()); }
    // The file's name without its extension ("notes" for notes.md); empty without a desk.
    std::string title() const;
    bool showsDesk() const { return m_controller != nullptr; }
    DeskStrip& strip() { return m_strip; }
    std::string wordCount() const { return m_words ? gtk_label_get_text(m_words) : ""; }
    GtkToggleButton* focusToggle() const { return m_focus; }
    GtkToggleButton* soundsToggle() const { return m_sounds; }
    GtkButton* closeButton() const { return m_closeButton; }
    TypewriterSounds* player() const { return m_player.get(); }
    SourceTextController* controller() const { return m_controller; }
    // The pointer moved over the desk.
    void pointerMoved() { m_strip.showStrip(); }

private:
    void buildDesk(EditorSession& session);
    void prepareDesk();
    void showSettings();

    Environment m_environment;
    Uuid m_pointer;
    std::function<void()> m_close;
    DeskStrip m_strip;
    GObjectPtr<GtkOverlay> m_root;
    SourceTextController* m_controller = nullptr;
    std::filesystem::path m_url;
    GtkRevealer* m_stripRevealer = nullptr;
    GtkLabel* m_words = nullptr;
    GtkToggleButton* m_focus = nullptr;
    GtkToggleButton* m_sounds = nullptr;
    GtkButton* m_closeButton = nullptr;
    bool m_writingToggles = false;
    std::unique_ptr<TypewriterSounds> m_player;
    Subscription m_wordCount;
    Subscription m_shown;
    Subscription m_settingsChanged;
    std::vector<SignalConnection> m_signals;
};

}
