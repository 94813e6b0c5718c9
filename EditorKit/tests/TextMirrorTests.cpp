#include <EditorKit/TextMirror.h>
#include <EditorKit/Utf16.h>

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace ostrel {
namespace {

std::string utf8Of(std::u32string_view characters)
{
    std::u16string units;
    for (char32_t c : characters) {
        if (c >= 0x10000) {
            units.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
            units.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            units.push_back(char16_t(c));
        }
    }
    return toUtf8(units);
}

TEST(TextMirrorTest, OffsetsAroundSurrogatePairs)
{
    // "a", U+1F600, "b", U+1F601: characters 0..3, units 0, 1-2, 3, 4-5.
    TextMirror mirror("a\xF0\x9F\x98\x80" "b\xF0\x9F\x98\x81");
    EXPECT_EQ(mirror.characterCount(), 4u);
    struct Case {
        std::size_t character;
        std::size_t utf16;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 3 }, { 3, 4 }, { 4, 6 }, { 9, 6 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.character);
        EXPECT_EQ(mirror.utf16Offset(c.character), c.utf16);
    }
    EXPECT_EQ(mirror.characterOffset(2), 2u); // inside the first pair: the character after it
    EXPECT_EQ(mirror.characterOffset(3), 2u);
    EXPECT_EQ(mirror.characterOffset(99), 4u);
}

TEST(TextMirrorTest, EditsReportUtf16Ranges)
{
    TextMirror mirror("ab");
    EXPECT_EQ(mirror.insert(1, "\xF0\x9F\x98\x80x"), (CharacterEdit { { 1, 0 }, 3 }));
    EXPECT_EQ(mirror.text(), u"a\U0001F600xb");
    EXPECT_EQ(mirror.erase(3, 1), (CharacterEdit { { 1, 3 }, 0 }));
    EXPECT_EQ(mirror.text(), u"ab");
    EXPECT_EQ(mirror.insert(50, "c"), (CharacterEdit { { 2, 0 }, 1 }));
    EXPECT_EQ(mirror.text(), u"abc");

    // A whole text given to an empty mirror, as a document's is when it opens.
    TextMirror opened;
    EXPECT_EQ(opened.insert(3, "x\xF0\x9F\x98\x80y"), (CharacterEdit { { 0, 0 }, 4 }));
    EXPECT_EQ(opened.text(), u"x\U0001F600y");
    EXPECT_EQ(opened.utf16Offset(2), 3u);
    EXPECT_EQ(opened.characterCount(), 3u);
}

// The UTF-8 length is kept with every edit, and counts an ill-formed byte given as the U+FFFD that
// the text holds in its place.
TEST(TextMirrorTest, KeepsTheLengthOfItsTextInUtf8)
{
    TextMirror mirror("a\xC3\xA9\xF0\x9F\x98\x80");
    EXPECT_EQ(mirror.utf8Size(), 7u);
    struct Case {
        const char* step;
        std::function<void(TextMirror&)> edit;
    } cases[] = {
        { "insert after the pair", [](TextMirror& m) { m.insert(3, "\xE2\x82\xAC" "b"); } },
        { "erase the pair", [](TextMirror& m) { m.erase(2, 3); } },
        { "an ill-formed byte", [](TextMirror& m) { m.insert(0, "\xFF"); } },
        { "erase everything", [](TextMirror& m) { m.erase(0, m.characterCount()); } },
        { "assign", [](TextMirror& m) { m.assign("x\xED\xA0\x80y"); } },
        { "into an empty text", [](TextMirror& m) { m.erase(0, 99); m.insert(0, "\xF0\x9F\x98\x81z"); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        c.edit(mirror);
        EXPECT_EQ(mirror.utf8Size(), toUtf8(mirror.text()).size());
    }
}

// Random insertions and deletions against a text kept as code points.
// The text handed to another thread is the mirror's own, not a copy; an edit while it is held
// leaves it as it was, and without a holder the mirror is edited where it lies.
TEST(TextMirrorTest, ASharedTextIsNotCopiedAndStaysAsItWas)
{
    TextMirror mirror("abc");
    auto held = mirror.shared();
    EXPECT_EQ(held->data(), mirror.text().data());
    mirror.insert(1, "x");
    EXPECT_EQ(*held, u"abc");
    EXPECT_EQ(mirror.text(), u"axbc");

    held = mirror.shared();
    mirror.erase(0, 1);
    EXPECT_EQ(*held, u"axbc");
    EXPECT_EQ(mirror.text(), u"xbc");

    held = mirror.shared();
    mirror.assign("new");
    EXPECT_EQ(*held, u"xbc");
    EXPECT_EQ(mirror.text(), u"new");

    held.reset();
    const char16_t* units = mirror.text().data();
    mirror.insert(3, "s");
    mirror.erase(0, 1);
    EXPECT_EQ(mirror.text(), u"ews");
    EXPECT_EQ(mirror.text().data(), units);
}

TEST(TextMirrorTest, FollowsRandomEdits)
{
    std::mt19937 random(17);
    const char32_t alphabet[] = { U'a', U'\n', U'\u00E9', U'\u20AC', U'\U0001F600', U'\U00010348' };
    std::u32string characters;
    TextMirror mirror;
    for (int step = 0; step < 2000; ++step) {
        const std::size_t count = characters.size();
        if (random() % 3 != 0 || count == 0) {
            std::u32string inserted;
            for (auto n = random() % 4 + 1; n > 0; --n)
                inserted.push_back(alphabet[random() % std::size(alphabet)]);
            const std::size_t at = random() % (count + 1);
            characters.insert(at, inserted);
            mirror.insert(at, utf8Of(inserted));
        } else {
            const std::size_t from = random() % count;
            const std::size_t to = std::min(count, from + random() % 5);
            characters.erase(from, to - from);
            mirror.erase(from, to);
        }
        ASSERT_EQ(mirror.text(), toUtf16(utf8Of(characters))) << "step " << step;
        ASSERT_EQ(mirror.characterCount(), characters.size());
        ASSERT_EQ(mirror.utf8Size(), utf8Of(characters).size()) << "step " << step;
        std::size_t units = 0;
        for (std::size_t c = 0; c <= characters.size(); ++c) {
            ASSERT_EQ(mirror.utf16Offset(c), units);
            ASSERT_EQ(mirror.characterOffset(units), c);
            if (c < characters.size())
                units += characters[c] >= 0x10000 ? 2 : 1;
        }
    }
}

}
}
