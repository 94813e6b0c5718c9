#pragma once

#include <DocumentView/TypewriterSounds.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

class Settings;

// The settings window's "Focus" section: how strongly focus mode fades the other paragraphs.
class FocusSettingsView {
public:
    // `settings` must outlive the view.
    explicit FocusSettingsView(Settings& settings);
    FocusSettingsView(const FocusSettingsView&) = delete;
    FocusSettingsView& operator=(const FocusSettingsView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    GtkRange* slider() const { return m_slider; }

private:
    Settings& m_settings;
    GObjectPtr<GtkWidget> m_root;
    GtkRange* m_slider = nullptr;
    std::vector<SignalConnection> m_signals;
};

// The settings window's "Zivodav Eror" section: full screen or a window, and the key sounds with
// their set and volume, which play a sample when either changes (the volume when let go of).
class WritingDeskSettingsView {
public:
    // `settings` must outlive the view. The sample player is made on first use.
    WritingDeskSettingsView(Settings& settings, std::filesystem::path soundsFolder,
        std::function<std::unique_ptr<KeySoundOutput>()> makeSoundOutput);
    WritingDeskSettingsView(const WritingDeskSettingsView&) = delete;
    WritingDeskSettingsView& operator=(const WritingDeskSettingsView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    GtkWidget* openPicker() const { return m_open; }
    GtkSwitch* soundsSwitch() const { return m_sounds; }
    GtkWidget* setPicker() const { return m_set; }
    GtkRange* volumeSlider() const { return m_volume; }
    TypewriterSounds* player() const { return m_player.get(); }
    // The user let go of the volume slider.
    void volumeReleased();

private:
    void show();
    void playSample();

    Settings& m_settings;
    std::filesystem::path m_soundsFolder;
    std::function<std::unique_ptr<KeySoundOutput>()> m_makeSoundOutput;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_open = nullptr;
    GtkSwitch* m_sounds = nullptr;
    GtkWidget* m_set = nullptr;
    GtkWidget* m_volumeRow = nullptr;
    GtkRange* m_volume = nullptr;
    bool m_writing = false;
    std::unique_ptr<TypewriterSounds> m_player;
    Subscription m_settingsChanged;
    std::vector<SignalConnection> m_signals;
};

}
