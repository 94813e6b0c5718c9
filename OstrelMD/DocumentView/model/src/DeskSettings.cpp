/*
 * Reads and writes the desk's settings with their defaults, plays a sample key sound with them,
 * and makes the desk fonts known to fontconfig. For the fonts, deskFontFolders gives the places in
 * order of preference and registerDeskFonts takes each face from the first place that has it.
 */
#include <DocumentView/DeskSettings.h>

#include <PlatformKit/Settings.h>

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdlib>

namespace ostrel {

namespace DeskSettings {

// The slider runs against the stored fade: a fade of 0.1 shows as 0.8, and moving the slider up
// lowers the fade.
double fadeSliderValue(const Settings& settings)
{
    return 0.9 - settings.doubleValue(focusFadeKey, defaultFocusFade);
}

void setFadeSliderValue(Settings& settings, double sliderValue)
{
    // NaN would pass through the clamp below and be stored; such a value leaves the setting as it
    // was.
    if (!std::isfinite(sliderValue))
        return;
    sliderValue = std::min(std::max(sliderValue, fadeSliderMinimum), fadeSliderMaximum);
    // Rounded to hundredths so 0.9 - 0.8 stores 0.1, not 0.09999999999999998.
    settings.setDouble(focusFadeKey, std::round((0.9 - sliderValue) * 100) / 100);
}

bool fullScreen(const Settings& settings)
{
    return settings.boolValue(fullScreenKey, true);
}

bool sounds(const Settings& settings)
{
    return settings.boolValue(soundsKey, false);
}

TypewriterSounds::Set soundSet(const Settings& settings)
{
    return TypewriterSounds::fromSetting(settings.stringValue(soundSetKey, "soft"));
}

double volume(const Settings& settings)
{
    return settings.doubleValue(volumeKey, defaultVolume);
}

}

void playKeySoundSample(TypewriterSounds& player, const Settings& settings)
{
    player.play(KeySound::key, DeskSettings::soundSet(settings), DeskSettings::volume(settings));
}

std::vector<std::filesystem::path> registerDeskFonts(const std::vector<std::filesystem::path>& folders)
{
    // Debian's package names the same four faces its own way.
    static const char* const packagedNames[] = { "Courier Prime.otf", "Courier Prime Bold.otf", "Courier Prime Italic.otf",
        "Courier Prime Bold Italic.otf" };
    std::vector<std::filesystem::path> found;
    // The index pairs the two name lists, so deskFontNames must keep the order of packagedNames
    // and have no more entries than it.
    for (std::size_t index = 0; index < deskFontNames().size(); ++index) {
        for (const auto& folder : folders) {
            // With an error code, a folder that is missing or unreadable counts as not having the
            // file instead of throwing.
            std::error_code error;
            auto file = folder / (deskFontNames()[index] + ".ttf");
            if (!std::filesystem::is_regular_file(file, error))
                file = folder / packagedNames[index];
            if (std::filesystem::is_regular_file(file, error)) {
                found.push_back(file);
                // Leaves only the folder loop: each face is looked up on its own, and the four may
                // come from different folders.
                break;
            }
        }
    }
    // Returns before fontconfig is touched, since asking for the current configuration may load
    // it.
    if (found.empty())
        return {};
    FcConfig* config = FcConfigGetCurrent();
    std::vector<std::filesystem::path> registered;
    for (const auto& file : found) {
        // A file fontconfig refuses is left out, so the result can be shorter than the list of
        // files found.
        if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(file.c_str())))
            registered.push_back(file);
    }
    return registered;
}

std::vector<std::filesystem::path> deskFontFolders()
{
    std::vector<std::filesystem::path> folders;
    // The variable comes first so that it overrides the installed fonts; an empty value counts as
    // unset.
    if (const char* folder = std::getenv("OSTRELMD_FONTS"); folder && *folder)
        folders.emplace_back(folder);
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    // Two steps up from the program: /opt/x/bin/app gives /opt/x/share/ostrelmd/fonts.
    if (!error)
        folders.push_back(program.parent_path().parent_path() / "share" / "ostrelmd" / "fonts");
    folders.emplace_back("/usr/share/fonts/opentype/courier-prime");
    return folders;
}

}
