#pragma once

#include <DocumentView/TypewriterSounds.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel {

class Settings;

// The Zivodav Eror's and focus mode's settings, with the defaults every reader of them uses.
namespace DeskSettings {

inline constexpr const char* focusKey = "editor.focus";
inline constexpr const char* focusFadeKey = "editor.focusFade";
inline constexpr const char* fullScreenKey = "desk.fullScreen";
inline constexpr const char* soundsKey = "desk.sounds";
inline constexpr const char* soundSetKey = "desk.soundSet";
inline constexpr const char* volumeKey = "desk.volume";

inline constexpr double defaultFocusFade = 0.35;
inline constexpr double defaultVolume = 0.6;
inline constexpr double fadeSliderMinimum = 0.1;
inline constexpr double fadeSliderMaximum = 0.8;
inline constexpr double volumeMinimum = 0.1;
inline constexpr double volumeMaximum = 1.0;

// The fade slider runs from "Less" to "More": it shows 0.9 minus the stored opacity.
double fadeSliderValue(const Settings& settings);
void setFadeSliderValue(Settings& settings, double sliderValue);

bool fullScreen(const Settings& settings);
bool sounds(const Settings& settings);
TypewriterSounds::Set soundSet(const Settings& settings);
double volume(const Settings& settings);

}

// The sample the key-sound choices play when the set changes or the volume slider is let go:
// one ordinary key of the chosen set at the chosen volume, whatever "desk.sounds" says.
void playKeySoundSample(TypewriterSounds& player, const Settings& settings);

// The desk's typewriter faces, in order.
inline const std::vector<std::string>& deskFontNames()
{
    static const std::vector<std::string> names { "CourierPrime-Regular", "CourierPrime-Bold", "CourierPrime-Italic",
        "CourierPrime-BoldItalic" };
    return names;
}

// Makes the faces found as "<name>.ttf" (or under the packaged name) in the first of `folders` that
// holds each available to this
// process only (fontconfig's application fonts), in one go; missing files are skipped. Answers the
// files registered; none registered when none is found or fontconfig refuses.
std::vector<std::filesystem::path> registerDeskFonts(const std::vector<std::filesystem::path>& folders);
// Where the faces are looked for: the application's fonts folder, then the system's Courier Prime.
std::vector<std::filesystem::path> deskFontFolders();

}
