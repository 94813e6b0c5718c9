#include <AppModel/ColourContrast.h>
#include <AppModel/ColourScheme.h>
#include <AppModel/ColourSchemeStyle.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(ColourSchemeTest, RawValuesTitlesAndOrder)
{
    const char* rawValues[] = { "system", "slate", "paper", "sage", "ocean", "plum", "graphite", "midnight" };
    for (std::size_t index = 0; index < allColourSchemes.size(); ++index) {
        SCOPED_TRACE(rawValues[index]);
        EXPECT_EQ(rawValue(allColourSchemes[index]), rawValues[index]);
        EXPECT_EQ(colourSchemeFromRawValue(rawValues[index]), allColourSchemes[index]);
    }
    EXPECT_FALSE(colourSchemeFromRawValue("Slate"));
    EXPECT_FALSE(colourSchemeFromRawValue("0"));
    EXPECT_FALSE(colourSchemeFromRawValue(""));
    EXPECT_EQ(title(ColourScheme::midnight), "Midnight");
    EXPECT_EQ(summary(ColourScheme::midnight), "Deep navy, with gold in the dark");
    EXPECT_EQ(summary(ColourScheme::system), "The device's own colours");
}

TEST(ColourSchemeTest, Palettes)
{
    EXPECT_FALSE(palette(ColourScheme::system, false));
    EXPECT_FALSE(palette(ColourScheme::system, true));
    EXPECT_EQ(palette(ColourScheme::slate, false), (Palette { 0x2E5A80, 0xE8EDF2, 0xF1F4F7, 0xF8FAFC, 0xFFFFFF }));
    EXPECT_EQ(palette(ColourScheme::midnight, true)->sidebar, 0x10142Au);
    for (auto scheme : allColourSchemes) {
        if (auto light = palette(scheme, false)) {
            SCOPED_TRACE(rawValue(scheme));
            EXPECT_EQ(light->card, 0xFFFFFFu);
        }
    }
}

TEST(ColourSchemeTest, CssColoursAreSixUpperCaseDigits)
{
    EXPECT_EQ(cssColour(0x2E5A80), "#2E5A80");
    EXPECT_EQ(cssColour(0x00000A), "#00000A");
    EXPECT_EQ(cssColour(0xFFFFFF), "#FFFFFF");
}

TEST(ColourContrastTest, LuminanceAndRatio)
{
    EXPECT_DOUBLE_EQ(relativeLuminance(0x000000), 0);
    EXPECT_DOUBLE_EQ(relativeLuminance(0xFFFFFF), 1);
    EXPECT_DOUBLE_EQ(contrastRatio(0x000000, 0xFFFFFF), 21);
    EXPECT_DOUBLE_EQ(contrastRatio(0xFFFFFF, 0x000000), 21);
    EXPECT_NEAR(contrastRatio(0x2E5A80, 0xF8FAFC), 6.94, 0.01);
    EXPECT_NEAR(contrastRatio(0xCF5038, 0xFAFAFA), 4.14, 0.01);
}

TEST(ColourContrastTest, AdjustedColours)
{
    struct Case {
        const char* name;
        Colour colour;
        Colour background;
        bool towardWhite;
        Colour result;
        double ratio;
    };
    const Case cases[] = {
        { "already readable", 0x2E5A80, 0xF8FAFC, false, 0x2E5A80, 6.94 },
        { "one step toward black", 0xCF5038, 0xFAFAFA, false, 0xC54C35, 4.51 },
        { "seventeen steps toward black", 0x888888, 0x808080, false, 0x141414, 4.66 },
        { "never readable: pure white", 0x999999, 0x808080, true, 0xFFFFFF, 3.95 },
        { "ten steps, just under one half", 0x000000, 0x000000, true, 0x7F7F7F, 5.25 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto result = contrastAdjusted(testCase.colour, testCase.background, testCase.towardWhite);
        EXPECT_EQ(cssColour(result), cssColour(testCase.result));
        EXPECT_NEAR(contrastRatio(result, testCase.background), testCase.ratio, 0.01);
    }
}

TEST(ColourSchemeStyleTest, StyleSheetTintsTheControlsAndPaintsThePanes)
{
    EXPECT_EQ(colourSchemeStyleSheet(std::nullopt), "");
    const auto light = colourSchemeStyleSheet(palette(ColourScheme::slate, false));
    EXPECT_NE(light.find("@define-color accent_bg_color #2E5A80;"), std::string::npos);
    EXPECT_NE(light.find("@define-color accent_fg_color #FFFFFF;"), std::string::npos);
    EXPECT_NE(light.find(".ostrel-sidebar { background-color: #E8EDF2; }"), std::string::npos);
    EXPECT_NE(light.find(".ostrel-content { background-color: #F1F4F7; }"), std::string::npos);
    EXPECT_NE(light.find(".ostrel-detail { background-color: #F8FAFC; }"), std::string::npos);
    // A pale accent in the dark variant carries dark text.
    const auto dark = colourSchemeStyleSheet(palette(ColourScheme::midnight, true));
    EXPECT_NE(dark.find("@define-color accent_fg_color #000000;"), std::string::npos);
}

TEST(ColourSchemeStyleTest, PreviewsUseThePaletteOrGreysForSystem)
{
    struct Case {
        const char* name;
        ColourScheme scheme;
        bool dark;
        SchemePreview preview;
    };
    const Case cases[] = {
        { "slate light", ColourScheme::slate, false, { 0xE8EDF2, 0xF8FAFC, 0xF1F4F7, 0x2E5A80, 0x333333, 0.5 } },
        { "slate dark", ColourScheme::slate, true, { 0x1A2129, 0x232C36, 0x2C3642, 0x7FAAD0, 0xD9D9D9, 0.5 } },
        { "system light", ColourScheme::system, false, { 0xE6E6E6, 0xFFFFFF, 0xF5F5F5, std::nullopt, 0x333333, 0.5 } },
        { "system dark", ColourScheme::system, true, { 0x2B2B2B, 0x171717, 0x212121, std::nullopt, 0xD9D9D9, 0.5 } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(schemePreview(testCase.scheme, testCase.dark), testCase.preview);
    }
}

}
}
