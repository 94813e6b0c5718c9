#pragma once

#include <EditorKit/SourceTextStore.h>

#include <memory>
#include <string>
#include <vector>

typedef struct _GtkTextBuffer GtkTextBuffer;
typedef struct _GtkTextTag GtkTextTag;
typedef struct _GtkTextView GtkTextView;

namespace ostrel {

// The source styling applied to a GtkTextBuffer with tags: one per font, one each for bold and italic
// (so an emphasised strong run shows both), one per colour role. Only its own tags are ever removed.
// Main thread.
class TextBufferSourceStore final : public SourceTextStore {
public:
    // Holds a reference to the buffer. `view`, when given, supplies the visible range; it must
    // outlive the store.
    TextBufferSourceStore(GtkTextBuffer* buffer, PlatformFont font, SourceStyle style = SourceStyle::standard(),
        GtkTextView* view = nullptr);
    ~TextBufferSourceStore() override;
    TextBufferSourceStore(const TextBufferSourceStore&) = delete;
    TextBufferSourceStore& operator=(const TextBufferSourceStore&) = delete;

    std::u16string_view text() const override;
    std::optional<TextRange> viewportRange() const override;
    PlatformFont currentFont() const override { return m_font; }
    void setFont(PlatformFont font) { m_font = std::move(font); }
    void beginEditing() override { }
    void endEditing() override { }
    void resetStyle(TextRange range, const PlatformFont& font, SourceColor color) override;
    void addFontTrait(TextRange range, FontTrait trait) override;
    void setColor(TextRange range, SourceColor color) override;

    // The buffer's character offset for a UTF-16 offset, and back.
    int characterOffset(std::size_t utf16Offset) const;
    std::size_t utf16Offset(int characterOffset) const;

private:
    struct BufferDeleter {
        void operator()(GtkTextBuffer* buffer) const;
    };
    void refresh() const;
    GtkTextTag* fontTag(const PlatformFont& font);
    GtkTextTag* colorTag(SourceColor color);
    void removeOwnTags(TextRange range, bool colorsOnly);

    std::unique_ptr<GtkTextBuffer, BufferDeleter> m_buffer;
    GtkTextView* m_view;
    PlatformFont m_font;
    SourceStyle m_style;
    unsigned long m_changedHandler = 0;
    // The buffer's text in UTF-16 and the UTF-16 offsets of its surrogate pairs, rebuilt after changes.
    mutable std::u16string m_text;
    mutable std::vector<std::size_t> m_pairs;
    mutable bool m_stale = true;
    // Tags this store created (owned by the buffer's tag table).
    std::vector<GtkTextTag*> m_ownTags;
    std::vector<GtkTextTag*> m_colorTags;
    GtkTextTag* m_bold = nullptr;
    GtkTextTag* m_italic = nullptr;
};

}
