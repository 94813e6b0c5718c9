/*
 * Keeps a text in memory with one stored look for each UTF-16 unit. The two sequences must stay
 * equally long, so replacing text also edits the looks. Font family and size are kept once in a
 * shared table that looks refer to by index, while bold, italic and color sit in the look itself.
 * Ranges given to the editing methods are cut to the text first.
 */
#include <EditorKit/SourceTextStore.h>

#include <algorithm>

namespace ostrel {

InMemorySourceText::InMemorySourceText(std::u16string text, PlatformFont font)
    : m_text(std::move(text))
    , m_looks(m_text.size())
    , m_font(std::move(font))
{
}

TextRange InMemorySourceText::clamped(TextRange range) const
{
    std::size_t location = std::min(range.location, m_text.size());
    // Subtracting the location first avoids the overflow that location + length could cause.
    return { location, std::min(range.length, m_text.size() - location) };
}

std::uint16_t InMemorySourceText::fontIndex(const PlatformFont& font)
{
    std::pair<std::string, double> key { font.family, font.size };
    auto found = std::find(m_fonts.begin(), m_fonts.end(), key);
    // Indexes are one-based because look() reads 0 as "no font"; the first font stored gets 1.
    if (found != m_fonts.end())
        return std::uint16_t(found - m_fonts.begin() + 1);
    m_fonts.push_back(std::move(key));
    return std::uint16_t(m_fonts.size());
}

InMemorySourceText::Look InMemorySourceText::look(std::size_t offset) const
{
    // An offset at or past the end throws std::out_of_range, unlike the ranges, which are clamped.
    const StoredLook& stored = m_looks.at(offset);
    Look look;
    if (stored.font) {
        look.family = m_fonts[stored.font - 1].first;
        look.size = m_fonts[stored.font - 1].second;
    }
    look.bold = stored.bold;
    look.italic = stored.italic;
    look.color = stored.color;
    return look;
}

void InMemorySourceText::resetStyle(TextRange range, const PlatformFont& font, SourceColor color)
{
    range = clamped(range);
    // Counts calls, even those whose range is empty.
    ++m_resetCount;
    const StoredLook base { fontIndex(font), font.bold, font.italic, color };
    std::fill(m_looks.begin() + std::ptrdiff_t(range.location), m_looks.begin() + std::ptrdiff_t(range.end()), base);
}

void InMemorySourceText::addFontTrait(TextRange range, FontTrait trait)
{
    range = clamped(range);
    for (std::size_t i = range.location; i < range.end(); ++i) {
        if (trait == FontTrait::bold)
            m_looks[i].bold = true;
        else
            m_looks[i].italic = true;
    }
}

void InMemorySourceText::setColor(TextRange range, SourceColor color)
{
    range = clamped(range);
    for (std::size_t i = range.location; i < range.end(); ++i)
        m_looks[i].color = color;
}

void InMemorySourceText::replace(TextRange range, std::u16string_view replacement)
{
    range = clamped(range);
    m_text.replace(range.location, range.length, replacement);
    m_looks.erase(m_looks.begin() + std::ptrdiff_t(range.location), m_looks.begin() + std::ptrdiff_t(range.end()));
    // New units start with a default look until they are styled.
    m_looks.insert(m_looks.begin() + std::ptrdiff_t(range.location), replacement.size(), StoredLook {});
}

}
