/*
 * Checks the controls of the settings window without any widgets: the remembered pane, the
 * window's height, the toggles, the pickers, the font size slider and the font fallbacks. Each
 * control is a description with a key and a default, which reads from and writes to a settings
 * store passed in. Reading alone stores nothing for a toggle, and a value outside the allowed set
 * is ignored, clamped or answered with a default. The tests use new stores so that defaults can be
 * seen before the first write.
 */
#include <Settings/SettingsControls.h>
#include <Settings/SettingsPane.h>

#include "SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

TEST(SettingsPane, StoredPaneFallsBackToGeneral)
{
    TestSettings store;
    EXPECT_EQ(storedSettingsPane(store.settings), SettingsPane::general);
    // The capital letter matters: "Appearance" is not a stored name, so it is treated like
    // nonsense.
    for (const char* word : { "Appearance", "", "nonsense" }) {
        store.settings.setString(settingsPaneKey, word);
        EXPECT_EQ(storedSettingsPane(store.settings), SettingsPane::general) << word;
    }
    // Writing each pane and reading it back shows that the raw names are distinct and that the
    // parser knows them all.
    for (auto pane : allSettingsPanes) {
        storeSettingsPane(store.settings, pane);
        EXPECT_EQ(store.settings.stringValue(settingsPaneKey, ""), rawValue(pane));
        EXPECT_EQ(storedSettingsPane(store.settings), pane);
    }
    EXPECT_EQ(settingsPaneInfo(SettingsPane::appearance).minimumHeight, 640);
    EXPECT_EQ(settingsPaneInfo(SettingsPane::github).title, "GitHub");
}

// The wanted height is the pane's minimum plus the window's chrome, but at least the common least
// height. A known screen caps it at 64 less than the screen, so 768 gives 704 and 600 gives 536.
// The cap itself stops at 360: a screen of 300 would leave 236 and still gets 360. A screen height
// of 0 sets no cap.
TEST(SettingsPane, TheWindowOpensAtAPreferencesWindowsHeightWithinTheScreen)
{
    struct Case {
        SettingsPane pane;
        int screenHeight;
        int expected;
    };
    const Case cases[] = {
        { SettingsPane::general, 0, settingsWindowLeastHeight },
        { SettingsPane::github, 1080, settingsWindowLeastHeight },
        { SettingsPane::appearance, 0, 640 + settingsWindowChromeHeight },
        { SettingsPane::files, 1080, 560 + settingsWindowChromeHeight },
        { SettingsPane::appearance, 768, 768 - 64 },
        { SettingsPane::general, 600, 600 - 64 },
        { SettingsPane::general, 300, 360 },
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(std::string(rawValue(item.pane)) + " on a screen of " + std::to_string(item.screenHeight));
        EXPECT_EQ(settingsWindowHeight(item.pane, item.screenHeight), item.expected);
    }
}

TEST(SettingsToggles, EachShowsItsDefaultAndWritesOnChange)
{
    TestSettings store;
    std::set<std::string_view> keys;
    for (const auto* toggle : SettingsToggles::all()) {
        SCOPED_TRACE(std::string(toggle->key));
        keys.insert(toggle->key);
        // The store is shared by all toggles, so this also fails when two of them use the same
        // key, since the earlier one has already written it.
        EXPECT_FALSE(store.settings.contains(toggle->key));
        EXPECT_EQ(toggle->isOn(store.settings), toggle->defaultValue);
        // Writing the opposite of the default makes sure the value read back comes from the store
        // and not from the default.
        toggle->set(store.settings, !toggle->defaultValue);
        EXPECT_TRUE(store.settings.contains(toggle->key));
        EXPECT_EQ(store.settings.boolValue(toggle->key, toggle->defaultValue), !toggle->defaultValue);
    }
    EXPECT_EQ(keys.size(), 9u);
    EXPECT_FALSE(SettingsToggles::openInNewWindow.defaultValue);
    EXPECT_FALSE(SettingsToggles::textFiles.defaultValue);
    EXPECT_TRUE(SettingsToggles::remoteImages.defaultValue);
    EXPECT_EQ(SettingsToggles::frozenTables.description,
        "A table's header row, and a narrow first column, stay in view as it scrolls.");
}

// The stored words are what existing settings files hold, so renaming or reordering an option
// shows up here. The default is the first option in each picker, which is why an untouched store
// gives index 0.
TEST(SettingsPickers, WriteOnlyTheirOptionsRawValues)
{
    struct Case {
        const SettingsPicker& picker;
        std::vector<std::string> values;
        const char* defaultValue;
    };
    const Case cases[] = {
        { SettingsPickers::theme(), { "system", "light", "dark" }, "system" },
        { SettingsPickers::bodyFont(), { "system", "newYork", "charter", "georgia", "iowan", "avenir", "helvetica" }, "system" },
        { SettingsPickers::codeFont(), { "sfMono", "menlo", "courier" }, "sfMono" },
        { SettingsPickers::editorFont(), { "sfMono", "menlo", "courier", "system", "newYork", "charter" }, "sfMono" },
        { SettingsPickers::editorStyle(), { "richText", "markdown" }, "richText" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.picker.key));
        // Each picker gets a store of its own, so its default is read before anything has been
        // written.
        TestSettings store;
        EXPECT_EQ(test.picker.value(store.settings), test.defaultValue);
        EXPECT_EQ(test.picker.selectedIndex(store.settings), 0u);
        ASSERT_EQ(test.picker.options.size(), test.values.size());
        for (std::size_t index = 0; index < test.values.size(); ++index) {
            test.picker.select(store.settings, index);
            EXPECT_EQ(store.settings.stringValue(test.picker.key, ""), test.values[index]);
            EXPECT_EQ(test.picker.selectedIndex(store.settings), index);
        }
        // An index one past the last option is ignored, and the option chosen before it stays
        // stored.
        test.picker.select(store.settings, test.values.size());
        EXPECT_EQ(store.settings.stringValue(test.picker.key, ""), test.values.back());
        store.settings.setString(test.picker.key, "unknown");
        // A stored word that is not among the options selects nothing, rather than falling back to
        // the first one.
        EXPECT_EQ(test.picker.selectedIndex(store.settings), std::nullopt);
    }
    EXPECT_EQ(SettingsPickers::bodyFont().options[4].label, "Iowan Old Style");
    EXPECT_EQ(SettingsPickers::codeFont().identifier, "settings.codeFont");
}

TEST(FontSizeSlider, StoresWholePointsInRangeAndLabelsByTruncation)
{
    TestSettings store;
    EXPECT_EQ(FontSizeSlider::value(store.settings), 16);
    struct Case {
        double moved;
        double stored;
    };
    // Values are rounded to whole points and kept between 12 and 28: 16.7 is stored as 17, 11
    // rises to 12 and 40 falls to 28.
    for (auto [moved, stored] : { Case { 16.7, 17 }, Case { 11, 12 }, Case { 40, 28 }, Case { 12.2, 12 } }) {
        FontSizeSlider::set(store.settings, moved);
        EXPECT_EQ(FontSizeSlider::value(store.settings), stored) << moved;
    }
    // Not-a-number has no place in the range and must not reach the store; the size still reads
    // 12, which is both the previous value and the lower bound.
    FontSizeSlider::set(store.settings, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(FontSizeSlider::value(store.settings), 12);
    // The label cuts the fraction off while storing rounds it, so 16.7 reads "16 pt" although it
    // would be stored as 17.
    EXPECT_EQ(FontSizeSlider::valueText(16.7), "16 pt");
    EXPECT_EQ(FontSizeSlider::valueText(28), "28 pt");
}

TEST(FontFallback, InstalledFamiliesNeedNone)
{
    EXPECT_EQ(fontFallback("System"), std::nullopt);
    // The name is made up so that it is missing on any machine, whatever fonts are installed.
    auto missing = fontFallback("Iowan Old Style Surely Not Installed");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->empty());
    // The substitute is itself available, so one step is enough and fallbacks do not form a chain.
    EXPECT_EQ(fontFallback(*missing), std::nullopt);
    // The generic family depends on the kind of typeface chosen: a code face gives monospace, and
    // the others serif or sans-serif. The system font needs none.
    EXPECT_EQ(genericFamily("appearance.codeFont", "courier"), "monospace");
    EXPECT_EQ(genericFamily("appearance.editorFont", "charter"), "serif");
    EXPECT_EQ(genericFamily("appearance.bodyFont", "helvetica"), "sans-serif");
    EXPECT_EQ(genericFamily("appearance.bodyFont", "system"), std::nullopt);
}

}
