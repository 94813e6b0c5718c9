#include <EditorKit/SourceTextStore.h>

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
    return { location, std::min(range.length, m_text.size() - location) };
}

void InMemorySourceText::resetStyle(TextRange range, const PlatformFont& font, SourceColor color)
{
    range = clamped(range);
    ++m_resetCount;
    for (std::size_t i = range.location; i < range.end(); ++i)
        m_looks[i] = { font.family, font.size, font.bold, font.italic, color };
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
    m_looks.insert(m_looks.begin() + std::ptrdiff_t(range.location), replacement.size(), Look {});
}

}
