#include <EditorKit/TextMirror.h>

#include <EditorKit/Utf16.h>

#include <algorithm>

namespace ostrel {

namespace {

bool isLeadingSurrogate(char16_t unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

bool isTrailingSurrogate(char16_t unit)
{
    return unit >= 0xDC00 && unit < 0xE000;
}

// Offsets (from `base`) of the surrogate pairs in `units`.
void appendPairs(std::u16string_view units, std::size_t base, std::vector<std::size_t>& pairs)
{
    for (std::size_t i = 0; i + 1 < units.size(); ++i) {
        if (isLeadingSurrogate(units[i]) && isTrailingSurrogate(units[i + 1])) {
            pairs.push_back(base + i);
            ++i;
        }
    }
}

}

std::u16string& TextMirror::editable(std::size_t growth)
{
    // The room grows by an eighth, not twofold: a long text is held once and a little.
    const std::size_t wanted = m_text->size() + growth;
    if (m_text.use_count() > 1) {
        auto copy = std::make_shared<std::u16string>();
        copy->reserve(wanted + wanted / 8 + 1024);
        copy->append(*m_text);
        m_text = std::move(copy);
    } else if (wanted > m_text->capacity()) {
        m_text->reserve(wanted + m_text->size() / 8 + 1024);
    }
    return *m_text;
}

void TextMirror::assign(std::string_view utf8)
{
    if (m_text.use_count() > 1)
        m_text = std::make_shared<std::u16string>();
    m_text->clear();
    m_utf8Size = 0;
    insert(0, utf8);
}

CharacterEdit TextMirror::insert(std::size_t atCharacter, std::string_view utf8)
{
    if (m_text->empty()) {
        // A whole text put in is converted where it is kept, with room to type in: a long one
        // was converted aside and copied in, and the first key typed then doubled its room.
        if (m_text.use_count() > 1)
            m_text = std::make_shared<std::u16string>();
        m_text->shrink_to_fit();
        m_text->reserve(utf8.size() + utf8.size() / 8 + 1024);
        appendUtf16(*m_text, utf8);
        m_pairs.clear();
        appendPairs(*m_text, 0, m_pairs);
        m_utf8Size = utf8Length(*m_text);
        return { { 0, 0 }, m_text->size() };
    }
    const std::size_t at = utf16Offset(atCharacter);
    const std::u16string units = toUtf16(utf8);
    editable(units.size()).insert(at, units);
    auto firstMoved = std::lower_bound(m_pairs.begin(), m_pairs.end(), at);
    for (auto pair = firstMoved; pair != m_pairs.end(); ++pair)
        *pair += units.size();
    std::vector<std::size_t> inserted;
    appendPairs(units, at, inserted);
    m_pairs.insert(firstMoved, inserted.begin(), inserted.end());
    // The units hold no lone surrogate and edits fall between characters, so lengths add up.
    m_utf8Size += utf8Length(units);
    return { { at, 0 }, units.size() };
}

CharacterEdit TextMirror::erase(std::size_t fromCharacter, std::size_t toCharacter)
{
    if (toCharacter < fromCharacter)
        std::swap(fromCharacter, toCharacter);
    const std::size_t from = utf16Offset(fromCharacter);
    const std::size_t to = utf16Offset(toCharacter);
    if (to > from) {
        m_utf8Size -= utf8Length(std::u16string_view(*m_text).substr(from, to - from));
        editable(0).erase(from, to - from);
    }
    auto first = std::lower_bound(m_pairs.begin(), m_pairs.end(), from);
    auto last = std::lower_bound(first, m_pairs.end(), to);
    for (auto pair = last; pair != m_pairs.end(); ++pair)
        *pair -= to - from;
    m_pairs.erase(first, last);
    return { { from, to - from }, 0 };
}

std::size_t TextMirror::characterOffset(std::size_t offset) const
{
    offset = std::min(offset, m_text->size());
    // Each surrogate pair that ends at or before the offset is one character of two units.
    auto pairsBefore = std::partition_point(m_pairs.begin(), m_pairs.end(), [&](std::size_t pair) { return pair + 2 <= offset; });
    return offset - std::size_t(pairsBefore - m_pairs.begin());
}

std::size_t TextMirror::utf16Offset(std::size_t characterOffset) const
{
    // The k-th pair starts at character pairs[k] - k, which grows with k: count the pairs before the
    // character by bisection; each adds a unit.
    std::size_t low = 0;
    std::size_t high = m_pairs.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (m_pairs[mid] - mid < characterOffset)
            low = mid + 1;
        else
            high = mid;
    }
    return std::min(characterOffset + low, m_text->size());
}

}
