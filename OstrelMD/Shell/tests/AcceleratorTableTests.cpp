/*
 * Tests the accelerator table for clashes, for the desktop's customary keys and for the canonical
 * form of a key's spelling. The clash test compares keys through canonicalAccelerator(), which the
 * last test pins down, so a fault there can show up in both. Keys of the text controls are kept
 * apart from the installed ones: shownAccelerator() gives them, while acceleratorsFor() gives
 * none.
 */
#include <Shell/AcceleratorTable.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace ostrel;

TEST(AcceleratorTable, NoTwoCommandsShareAKeyAndNoneTakesAReservedKeyFromItsOwner)
{
    // Keyed by canonical spelling, so that the same key written with its modifiers in another
    // order, or with a capital letter, still meets its reserved owner.
    std::map<std::string, std::string_view> owners;
    for (const auto& reserved : reservedAccelerators()) {
        auto key = canonicalAccelerator(reserved.accelerator);
        ASSERT_TRUE(key) << reserved.accelerator;
        owners.emplace(*key, reserved.action);
    }
    std::map<std::string, std::string_view> seen;
    std::map<std::string_view, std::string_view> macShortcuts;
    std::vector<Accelerator> entries(acceleratorTable().begin(), acceleratorTable().end());
    // The text controls' keys are only shown, yet no command may take them either.
    entries.insert(entries.end(), controlAccelerators().begin(), controlAccelerators().end());
    for (const auto& entry : entries) {
        SCOPED_TRACE(std::string(entry.action) + " " + std::string(entry.accelerator));
        auto key = canonicalAccelerator(entry.accelerator);
        // An assertion, not an expectation: the lines below dereference the key.
        ASSERT_TRUE(key);
        // When the key is taken, emplace leaves the first entry in place and returns it, so the
        // message can name the command that had it before.
        auto [previous, inserted] = seen.emplace(*key, entry.action);
        EXPECT_TRUE(inserted) << "also used by " << previous->second;
        // A reserved key may appear in the table, but only for the action that owns it.
        if (auto owner = owners.find(*key); owner != owners.end()) {
            EXPECT_EQ(entry.action, owner->second) << "shadows what the desktop gives this key";
        }
        // Mac shortcuts are compared as written, without a canonical form.
        auto [earlier, fresh] = macShortcuts.emplace(entry.macShortcut, entry.action);
        EXPECT_TRUE(fresh) << "the Mac shortcut is also " << earlier->second;
        EXPECT_TRUE(entry.action.starts_with("app.") || entry.action.starts_with("win.") || entry.action.starts_with("window."));
    }
}

TEST(AcceleratorTable, TheDesktopsOwnKeysKeepTheirMeaning)
{
    struct Case {
        std::string_view action;
        std::string_view accelerator;
    };
    const Case cases[] = {
        { "app.quit", "<Control>q" },
        { "window.close", "<Control>w" },
        { "win.new-file", "<Control>n" },
        { "win.open-file", "<Control>o" },
        { "win.save-document", "<Control>s" },
        { "app.settings", "<Control>comma" },
        { "app.help", "F1" },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.action);
        // Compares the whole list, so an extra accelerator fails just as a missing one does.
        EXPECT_EQ(acceleratorsFor(testCase.action), (std::vector<std::string> { std::string(testCase.accelerator) }));
    }
    // The order counts too: plus comes before equal.
    EXPECT_EQ(acceleratorsFor("app.font-larger"), (std::vector<std::string> { "<Control>plus", "<Control>equal" }));
    EXPECT_TRUE(acceleratorsFor("win.no-such-command").empty());

    // The text controls keep their own keys: the menu shows them, the application installs none.
    for (auto action : { "app.undo", "app.redo", "app.cut", "app.copy", "app.paste", "app.select-all" }) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(acceleratorsFor(action).empty());
        EXPECT_TRUE(shownAccelerator(action));
    }
    EXPECT_EQ(shownAccelerator("app.copy"), "<Control>c");
    // An installed accelerator is not reported here, even though app.quit has one.
    EXPECT_FALSE(shownAccelerator("app.quit"));
}

TEST(AcceleratorTable, CanonicalFormsCompareEqualSpellings)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> canonical;
    };
    // The expected forms put Alt before Control before Shift, turn Ctrl and Primary into Control,
    // and make a single letter lower case while names such as Up keep their capital. Text without
    // a key, with an unknown modifier or with an unclosed bracket has no canonical form.
    const Case cases[] = {
        { "<Control><Alt>n", "<Alt><Control>n" },
        { "<Alt><Ctrl>N", "<Alt><Control>n" },
        { "<Primary>n", "<Control>n" },
        { "<control>comma", "<Control>comma" },
        { "F10", "F10" },
        { "<Shift><Control>Up", "<Control><Shift>Up" },
        { "", std::nullopt },
        { "<Control>", std::nullopt },
        { "<Hyperdrive>x", std::nullopt },
        { "<Control", std::nullopt },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.text);
        EXPECT_EQ(canonicalAccelerator(testCase.text), testCase.canonical);
    }
}
