/*
 * Feeds typing into TypedKeys, takes the kept keys out and compares them with the expected list,
 * then checks the JSON made from such a list. Adjacent text joins into one key, while Enter, caret
 * moves and presses stay separate and in order. A Backspace undoes the last character or Enter
 * kept, and is itself kept when there is nothing of that sort directly before it. The total is
 * bounded by a limit, and taking the keys empties the store.
 */
#include <RenderKit/TypedKeys.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using Key = TypedKeys::Key;
using Kind = TypedKeys::Key::Kind;

Key text(std::string typed) { return { Kind::text, std::move(typed) }; }
const Key enter { Kind::enter, {} };
const Key backspace { Kind::backspace, {} };
const Key toStart { Kind::toStart, {} };
const Key toEnd { Kind::toEnd, {} };
// Only a press carries a place; the other keys leave both coordinates at their defaults.
Key press(double x, double y) { return { Kind::press, {}, x, y }; }

TEST(TypedKeys, KeepsTheKeysInOrderAndBackspaceTakesBackTheLastCharacterKept)
{
    struct Case {
        const char* name;
        // Each case types into a fresh TypedKeys, so the whole sequence that leads to the expected
        // keys stands in the case itself.
        std::function<void(TypedKeys&)> typing;
        std::vector<Key> expected;
    };
    const Case cases[] = {
        { "text runs join", [](TypedKeys& keys) { keys.addText("He"); keys.addText("ron"); }, { text("Heron") } },
        { "Enter between text", [](TypedKeys& keys) { keys.addText("a"); keys.addEnter(); keys.addText("b"); },
            { text("a"), enter, text("b") } },
        { "Backspace takes a character back", [](TypedKeys& keys) { keys.addText("herom"); keys.addBackspace(); keys.addText("n"); },
            { text("heron") } },
        { "a character of several bytes goes whole", [](TypedKeys& keys) { keys.addText("caf\xC3\xA9"); keys.addBackspace(); },
            { text("caf") } },
        { "an emoji goes whole", [](TypedKeys& keys) { keys.addText("a\xF0\x9F\x90\xA6"); keys.addBackspace(); }, { text("a") } },
        { "Backspace after Enter takes the Enter back", [](TypedKeys& keys) { keys.addText("a"); keys.addEnter(); keys.addBackspace(); },
            { text("a") } },
        { "the last character gone, its key goes", [](TypedKeys& keys) { keys.addEnter(); keys.addText("x"); keys.addBackspace(); },
            { enter } },
        { "Backspace with nothing kept is given on", [](TypedKeys& keys) { keys.addBackspace(); keys.addBackspace(); keys.addText("x"); },
            { backspace, backspace, text("x") } },
        { "caret moves are kept in order, and a Backspace after one is given on",
            [](TypedKeys& keys) { keys.addText("a"); keys.addToEnd(); keys.addBackspace(); keys.addToStart(); keys.addText("b"); },
            { text("a"), toEnd, backspace, toStart, text("b") } },
        { "a press is kept in order as a caret move; one at no real place is not",
            [](TypedKeys& keys) {
                keys.addText("a");
                keys.addPress(12, 40.5);
                // The "a" lies before the press, so this Backspace must not remove it and is kept
                // as a key instead.
                keys.addBackspace();
                // A coordinate that is not a number makes the press vanish entirely, and the "b"
                // then follows the Backspace directly.
                keys.addPress(std::nan(""), 1);
                keys.addText("b");
            },
            { text("a"), press(12, 40.5), backspace, text("b") } },
        { "text that is not UTF-8 is not kept", [](TypedKeys& keys) { keys.addText("a"); keys.addText("\xFF"); keys.addText("b"); },
            { text("ab") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TypedKeys keys;
        c.typing(keys);
        EXPECT_EQ(keys.take(), c.expected);
        // Taking hands over the keys and leaves none behind, so the same typing cannot be given
        // out twice.
        EXPECT_TRUE(keys.empty());
    }
}

TEST(TypedKeys, KeepsNoMoreThanItsLimitAndTakingFreesTheRoom)
{
    TypedKeys keys;
    // One place is left after this run and a single further character takes it, so the first Enter
    // finds no room. The Backspace removes that character, and the second Enter, which needs one
    // place too, then fits.
    keys.addText(std::string(TypedKeys::limit - 1, 'a'));
    keys.addText("bc");
    keys.addText("d");
    keys.addEnter();
    // A character taken back frees its room.
    keys.addBackspace();
    keys.addEnter();
    EXPECT_EQ(keys.take(), (std::vector<Key> { text(std::string(TypedKeys::limit - 1, 'a')), enter }));

    // A run of exactly the limit is accepted, which also shows that the take above gave all the
    // room back.
    keys.addText(std::string(TypedKeys::limit, 'b'));
    EXPECT_EQ(keys.take().size(), 1u);
    // Appended keys act as if typed: the first Backspace removes the Enter and the second the "n",
    // which leaves "agai".
    keys.append({ text("again"), enter, backspace, backspace });
    EXPECT_EQ(keys.take(), (std::vector<Key> { text("agai") }));
    keys.append({ toEnd, text("x"), toStart, press(3, 4) });
    EXPECT_EQ(keys.take(), (std::vector<Key> { toEnd, text("x"), toStart, press(3, 4) }));
}

TEST(TypedKeys, ThePageInputNamesTextAndKeys)
{
    // JSON values are compared, not their text, so spacing and the order of members do not matter,
    // and the coordinate 12.0 equals the parsed 12.
    EXPECT_EQ(TypedKeys::pageInput({ text("Heron"), enter, backspace, toStart, toEnd, press(12, 40.5) }),
        nlohmann::json::parse(R"([{"text":"Heron"},{"key":"Enter"},{"key":"Backspace"},{"key":"TextStart"},{"key":"TextEnd"},
            {"press":{"x":12,"y":40.5}}])"));
    // No keys must give an empty array, which differs from the null that a default JSON value
    // holds.
    EXPECT_EQ(TypedKeys::pageInput({}), nlohmann::json::array());
}

}
}
