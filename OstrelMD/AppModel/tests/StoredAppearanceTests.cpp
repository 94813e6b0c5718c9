/*
 * Checks how appearance values are read from a settings store and turned into what the reader and
 * the application use. Values are written as raw words or numbers, and the typed result is then
 * read back through one StoredAppearance over the same settings. Reading is tolerant: missing,
 * unknown or wrongly typed values give defaults, and font sizes are brought into range. The last
 * tests cover the palettes of the colour schemes and which keys observers are told about.
 */
#include "AppModelTestSupport.h"

#include <AppModel/StoredAppearance.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ostrel {
namespace {

class StoredAppearanceTest : public ::testing::Test {
protected:
    // The order of these members matters: the settings are built from the clock and a path in the
    // folder, and the appearance from the settings. Destruction runs the other way, so each one
    // outlives what was built on it.
    testing::TemporaryFolder folder;
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    StoredAppearance appearance { settings };
};

TEST_F(StoredAppearanceTest, NothingStoredGivesTheDefaults)
{
    auto reader = appearance.readerAppearance();
    EXPECT_EQ(reader.theme, ReaderAppearance::Theme::system);
    EXPECT_EQ(reader.fontSize, 16);
    EXPECT_TRUE(reader.expandWideTables);
    EXPECT_TRUE(reader.enhanceDiagrams);
    EXPECT_TRUE(reader.freezeTableHeaders);
    EXPECT_FALSE(reader.palette);
    EXPECT_EQ(reader.bodyFont, BodyFont::system);
    EXPECT_EQ(reader.codeFont, CodeFont::sfMono);
    EXPECT_EQ(appearance.editorFont(), "sfMono");
    EXPECT_EQ(appearance.colourScheme(), ColourScheme::system);
}

TEST_F(StoredAppearanceTest, FontSizeIsClampedForTheReader)
{
    struct Case {
        double stored;
        double used;
    };
    // Sizes are held within 12 to 28: 8 becomes 12, 40 becomes 28, and 12.5 passes unrounded.
    // Infinity ends at the upper bound. NaN compares false with everything, so a plain clamp could
    // let it through; it has to come out as 12.
    const Case cases[] = {
        { 8, 12 },
        { 40, 28 },
        { 12.5, 12.5 },
        { 12, 12 },
        { 28, 28 },
        { std::numeric_limits<double>::infinity(), 28 },
        { std::nan(""), 12 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.stored);
        settings.setDouble(StoredAppearance::fontSizeKey, testCase.stored);
        EXPECT_EQ(appearance.readerAppearance().fontSize, testCase.used);
    }
}

TEST_F(StoredAppearanceTest, WordsAreMatchedExactlyAndUnknownOnesFallBack)
{
    struct Case {
        const char* theme;
        ReaderAppearance::Theme readerTheme;
        AppThemeChoice choice;
    };
    // The same word goes through two separate mappings, one for the reader and one for the
    // application, and they must agree. "Dark" with a capital counts as unknown, just like
    // "sepia".
    const Case themes[] = {
        { "light", ReaderAppearance::Theme::light, AppThemeChoice::light },
        { "dark", ReaderAppearance::Theme::dark, AppThemeChoice::dark },
        { "system", ReaderAppearance::Theme::system, AppThemeChoice::followSystem },
        { "Dark", ReaderAppearance::Theme::system, AppThemeChoice::followSystem },
        { "sepia", ReaderAppearance::Theme::system, AppThemeChoice::followSystem },
    };
    for (const auto& testCase : themes) {
        SCOPED_TRACE(testCase.theme);
        settings.setString(StoredAppearance::themeKey, testCase.theme);
        EXPECT_EQ(appearance.readerAppearance().theme, testCase.readerTheme);
        EXPECT_EQ(appThemeChoice(appearance.theme()), testCase.choice);
    }

    settings.setString(StoredAppearance::bodyFontKey, "helvetica");
    settings.setString(StoredAppearance::codeFontKey, "courier");
    EXPECT_EQ(appearance.readerAppearance().bodyFont, BodyFont::helvetica);
    EXPECT_EQ(appearance.readerAppearance().codeFont, CodeFont::courier);
    settings.setString(StoredAppearance::bodyFontKey, "Comic");
    // The two fonts have different fallbacks: an unknown body font gives the system font, an
    // unknown code font gives sfMono.
    settings.setString(StoredAppearance::codeFontKey, "Menlo");
    EXPECT_EQ(appearance.readerAppearance().bodyFont, BodyFont::system);
    EXPECT_EQ(appearance.readerAppearance().codeFont, CodeFont::sfMono);
    // The stored words stay as they are.
    EXPECT_EQ(appearance.bodyFont(), "Comic");

    // A slate scheme exists, so this falls back because of the capital letter alone.
    settings.setString(colourSchemeKey, "Slate");
    EXPECT_EQ(appearance.colourScheme(), ColourScheme::system);
}

// A settings file edited by hand: values of the wrong type read as the defaults.
TEST_F(StoredAppearanceTest, ValuesOfTheWrongTypeReadAsDefaults)
{
    // None of these is accepted as a boolean, not even "no", which therefore reads as the default
    // true and not as false. The empty theme is treated like an unknown word.
    folder.write("hand.ini", "[appearance]\nfontSize=large\nexpandWideTables=maybe\nenhanceDiagrams=3\n"
                             "freezeTableHeaders=no\ncolourScheme=7\ntheme=\n");
    // A second store over its own file, so nothing written through the fixture's settings can
    // affect the result.
    Settings hand(clock, folder / "hand.ini");
    StoredAppearance stored(hand);
    auto reader = stored.readerAppearance();
    EXPECT_EQ(reader.fontSize, 16);
    EXPECT_TRUE(reader.expandWideTables);
    EXPECT_TRUE(reader.enhanceDiagrams);
    EXPECT_TRUE(reader.freezeTableHeaders);
    EXPECT_FALSE(reader.palette);
    EXPECT_EQ(reader.theme, ReaderAppearance::Theme::system);
}

TEST_F(StoredAppearanceTest, SchemesGiveReadablePalettes)
{
    struct Case {
        ColourScheme scheme;
        ReaderPalette palette;
    };
    const Case cases[] = {
        { ColourScheme::slate, { { "#F8FAFC", "#F1F4F7", "#2E5A80" }, { "#232C36", "#2C3642", "#7FAAD0" } } },
        { ColourScheme::paper, { { "#FBF8F2", "#F6F1E8", "#A4582A" }, { "#2D2620", "#372F27", "#E09A62" } } },
        { ColourScheme::sage, { { "#F8FBF7", "#F0F5F0", "#3B7A57" }, { "#212B24", "#2A362D", "#82C6A0" } } },
        { ColourScheme::ocean, { { "#F7FBFC", "#EEF6F7", "#0F7A8C" }, { "#1D2D32", "#25383E", "#5CC4D4" } } },
        { ColourScheme::plum, { { "#FBF9FD", "#F5F1F8", "#6F4C93" }, { "#272030", "#30283A", "#BC9AE0" } } },
        { ColourScheme::graphite, { { "#FAFAFA", "#F3F3F3", "#C54C35" }, { "#1F1F1F", "#292929", "#FF7D5E" } } },
        { ColourScheme::midnight, { { "#F9F9FC", "#F1F2F8", "#2D3C8C" }, { "#181E3A", "#212848", "#E4BA5C" } } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(rawValue(testCase.scheme));
        // The scheme is stored and the palette read back through the same settings, so each row
        // replaces the scheme of the row before.
        appearance.setColourScheme(testCase.scheme);
        EXPECT_EQ(appearance.readerAppearance().palette, testCase.palette);
    }
    // A theme and a size are stored as well, to show that the palette depends on the scheme alone:
    // going back to the system scheme removes it whatever else is set.
    settings.setString(StoredAppearance::themeKey, "dark");
    settings.setDouble(StoredAppearance::fontSizeKey, 20);
    appearance.setColourScheme(ColourScheme::system);
    EXPECT_FALSE(appearance.readerAppearance().palette);
}

TEST_F(StoredAppearanceTest, ObserversHearOnlyTheAppearanceKeys)
{
    std::vector<std::string> heard;
    // The key arrives as a view, so it is copied into a string before the call returns.
    auto subscription = appearance.observe([&](std::string_view key) { heard.emplace_back(key); });
    settings.setString(StoredAppearance::themeKey, "dark");
    settings.setBool("files.autosave", false);
    appearance.setColourScheme(ColourScheme::plum);
    settings.setString(StoredAppearance::editorFontKey, "menlo");
    // The autosave write sits between two appearance writes and must leave no trace; the others
    // are heard in the order written, under their full key names.
    EXPECT_EQ(heard, (std::vector<std::string> { "appearance.theme", "appearance.colourScheme", "appearance.editorFont" }));
}

}
}
