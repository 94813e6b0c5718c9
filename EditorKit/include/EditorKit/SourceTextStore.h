#pragma once

#include <EditorKit/EditorFont.h>
#include <EditorKit/SourceStyle.h>
#include <EditorKit/TextRange.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The text storage the source styler works on: a GtkTextBuffer with tags in the editor, an in-memory
// store in tests and benchmarks. Offsets are UTF-16 code units.
class SourceTextStore {
public:
    virtual ~SourceTextStore() = default;

    virtual std::u16string_view text() const = 0;
    // The part of the text the view shows, when the view knows it.
    virtual std::optional<TextRange> viewportRange() const = 0;
    virtual PlatformFont currentFont() const = 0;

    // Bracket a batch of attribute changes.
    virtual void beginEditing() = 0;
    virtual void endEditing() = 0;
    // The range gets exactly the font and the colour; every other styling in it is removed.
    virtual void resetStyle(TextRange range, const PlatformFont& font, SourceColor color) = 0;
    // Adds a trait to the traits the characters already have (bold stays when italic is added).
    virtual void addFontTrait(TextRange range, FontTrait trait) = 0;
    // Replaces the colour of the characters.
    virtual void setColor(TextRange range, SourceColor color) = 0;
};

// A store in memory with one look per UTF-16 unit; for tests and benchmarks.
class InMemorySourceText final : public SourceTextStore {
public:
    struct Look {
        std::string family;
        double size = 0;
        bool bold = false;
        bool italic = false;
        SourceColor color = SourceColor::text;
        friend bool operator==(const Look&, const Look&) = default;
    };

    explicit InMemorySourceText(std::u16string text = {}, PlatformFont font = { "monospace", 13 });

    std::u16string_view text() const override { return m_text; }
    std::optional<TextRange> viewportRange() const override { return m_viewport; }
    PlatformFont currentFont() const override { return m_font; }
    void beginEditing() override { ++m_editingDepth; }
    void endEditing() override { --m_editingDepth; }
    void resetStyle(TextRange range, const PlatformFont& font, SourceColor color) override;
    void addFontTrait(TextRange range, FontTrait trait) override;
    void setColor(TextRange range, SourceColor color) override;

    // Replaces a range of the text the way a typed edit does; new characters get an unstyled look.
    void replace(TextRange range, std::u16string_view replacement);
    void setViewport(std::optional<TextRange> viewport) { m_viewport = viewport; }
    void setFont(PlatformFont font) { m_font = std::move(font); }
    Look look(std::size_t offset) const;
    int editingDepth() const { return m_editingDepth; }
    std::size_t resetCount() const { return m_resetCount; }

private:
    TextRange clamped(TextRange range) const;

    // Looks are kept compact (a font index per unit) so that benchmarks over megabytes stay small.
    struct StoredLook {
        std::uint16_t font = 0; // 0: never styled; else index + 1 into m_fonts
        bool bold = false;
        bool italic = false;
        SourceColor color = SourceColor::text;
    };
    std::uint16_t fontIndex(const PlatformFont& font);

    std::u16string m_text;
    std::vector<StoredLook> m_looks;
    std::vector<std::pair<std::string, double>> m_fonts;
    std::optional<TextRange> m_viewport;
    PlatformFont m_font;
    int m_editingDepth = 0;
    std::size_t m_resetCount = 0;
};

}
