#pragma once

#include <EditorKit/TextRange.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One character edit of a text: `replaced` is the range in the text before the edit, `newLength` the
// length of what replaced it, both in UTF-16 code units.
struct CharacterEdit {
    TextRange replaced;
    std::size_t newLength = 0;
    friend bool operator==(const CharacterEdit&, const CharacterEdit&) = default;
};

// A copy in UTF-16 of a text whose owner counts characters (code points), as a GtkTextBuffer does,
// edited in step with it so that a keystroke costs no copy of the whole text. Converts offsets both
// ways with a binary search over the surrogate pairs. Out-of-range offsets are clamped. The text
// can be handed to another thread as it stands without a copy (shared()): the next edit copies it
// only while that holder still has it.
class TextMirror {
public:
    TextMirror() = default;
    explicit TextMirror(std::string_view utf8) { assign(utf8); }

    void assign(std::string_view utf8);
    // Both return the edit in UTF-16 units.
    CharacterEdit insert(std::size_t atCharacter, std::string_view utf8);
    CharacterEdit erase(std::size_t fromCharacter, std::size_t toCharacter);

    std::u16string_view text() const { return *m_text; }
    // The text as it is now, unchanged by later edits.
    std::shared_ptr<const std::u16string> shared() const { return m_text; }
    // Makes room for `units` in all, for a text that grows by many pieces: each growth by an
    // eighth copied the whole text held so far.
    void reserve(std::size_t units) { editable(units > m_text->size() ? units - m_text->size() : 0); }
    std::size_t characterCount() const { return m_text->size() - m_pairs.size(); }
    // The length of text() in UTF-8, kept with each edit: counting it took milliseconds a key at 5 MB.
    std::size_t utf8Size() const { return m_utf8Size; }
    // A UTF-16 offset inside a surrogate pair gives the character after the pair.
    std::size_t characterOffset(std::size_t utf16Offset) const;
    std::size_t utf16Offset(std::size_t characterOffset) const;

private:
    // The text to edit, copied first while a holder of shared() still has it.
    std::u16string& editable(std::size_t growth);

    std::shared_ptr<std::u16string> m_text = std::make_shared<std::u16string>();
    // Offsets of the leading units of the surrogate pairs, ascending.
    std::vector<std::size_t> m_pairs;
    std::size_t m_utf8Size = 0;
};

}
