#pragma once

#include <EditorKit/SourceTextStore.h>
#include <EditorKit/TextMirror.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkTextBuffer GtkTextBuffer;
typedef struct _GtkTextTag GtkTextTag;
typedef struct _GtkTextView GtkTextView;

namespace ostrel {

// The source styling applied to a GtkTextBuffer with tags: one per font, one each for bold and italic
// (so an emphasised strong run shows both), one per colour role. Only its own tags are ever removed.
// Inside a batch, the looks a reset range gets are worked out in memory and the buffer's tags change,
// when the batch ends, only where they differ: removing a tag, even one that is not there, makes the
// view lay out every line of its range again, and text scrolled into view was paid for that once per
// span. It keeps a UTF-16 copy of the text, edited in step with the buffer's insert-text and
// delete-range signals, and collects those edits for the styler. Main thread.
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
    // text() as it stands, shared rather than copied: the next edit copies it only while the
    // holder still has it.
    std::shared_ptr<const std::u16string> sharedText() const;
    // The length of text() in UTF-8, without counting it.
    std::size_t utf8Size() const;
    // Room for a text of `units` UTF-16 units, which is to come by pieces.
    void reserve(std::size_t units) { m_mirror.reserve(units); }
    std::optional<TextRange> viewportRange() const override;
    PlatformFont currentFont() const override { return m_font; }
    void setFont(PlatformFont font) { m_font = std::move(font); }
    void beginEditing() override { ++m_editingDepth; }
    void endEditing() override;
    void resetStyle(TextRange range, const PlatformFont& font, SourceColor color) override;
    void addFontTrait(TextRange range, FontTrait trait) override;
    void setColor(TextRange range, SourceColor color) override;

    // The character edits of the buffer since the last call, in the order they happened. Empty after
    // a change the store could not follow (an embedded picture or widget, an insertion stopped by
    // another handler) and after the first copy of the text: the caller then restyles everything.
    std::vector<CharacterEdit> takeEdits();

    // The buffer's character offset for a UTF-16 offset, and back.
    int characterOffset(std::size_t utf16Offset) const;
    std::size_t utf16Offset(int characterOffset) const;

private:
    struct BufferDeleter {
        void operator()(GtkTextBuffer* buffer) const;
    };
    // Copies the whole text again when the buffer's character count says the copy is behind.
    void synchronize() const;
    void inserting(int atCharacter, std::string_view utf8);
    void deleting(int fromCharacter, int toCharacter);
    GtkTextTag* fontTag(const PlatformFont& font);
    GtkTextTag* colorTag(SourceColor color);
    void removeOwnTags(TextRange range, bool colorsOnly);
    void applyTag(GtkTextTag* tag, TextRange range);
    // The tags of the batch's range as worked out, applied where they differ from the buffer's.
    void applyPending();
    bool holdsPending(TextRange range) const;

    // The look of one UTF-16 unit of the batch's range.
    struct UnitLook {
        GtkTextTag* font = nullptr;
        SourceColor color = SourceColor::text;
        bool bold = false;
        bool italic = false;
    };
    static constexpr std::size_t batchedUnits = 1 << 16;
    struct PendingStyle {
        TextRange range;
        std::vector<UnitLook> looks;
    };

    std::unique_ptr<GtkTextBuffer, BufferDeleter> m_buffer;
    GtkTextView* m_view;
    PlatformFont m_font;
    SourceStyle m_style;
    unsigned long m_insertHandler = 0;
    unsigned long m_deleteHandler = 0;
    mutable TextMirror m_mirror;
    mutable std::vector<CharacterEdit> m_edits;
    // Set when the copy was made afresh: edits after it are not reported until the next take.
    mutable bool m_editsLost = false;
    // Tags this store created (owned by the buffer's tag table).
    std::vector<GtkTextTag*> m_ownTags;
    std::vector<GtkTextTag*> m_colorTags;
    GtkTextTag* m_bold = nullptr;
    GtkTextTag* m_italic = nullptr;
    int m_editingDepth = 0;
    std::optional<PendingStyle> m_pending;
};

}
