#pragma once

// The state and operations of one Word import.

#include <ImportKit/DocxReader.h>
#include <ImportKit/OfficePackage.h>
#include <ImportKit/WordStyles.h>
#include <ImportKit/XML.h>

#include <DocumentKit/MarkdownDocument.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "SegmentTextPrivate.h"

namespace ostrel::docx {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;
using Elements = std::vector<const XML::Element*>;

// Starts a link target that names a bookmark; resolved into a heading anchor at the end.
inline const std::string internalLinkMarker = std::string(1, '\0') + "bookmark:";

// One piece of paragraph content with the run format and link in force. A paragraph may hold
// millions, so a segment is small: the converter holds each distinct format and link once and
// segments point at them, and a picture's description is shared.
struct Segment {
    struct Field {
        enum class Kind : std::uint8_t { begin, instruction, separate, end };
    };
    struct Atom {
        enum class Kind : std::uint8_t { text, image, code, note, field, lineBreak };
        Kind kind = Kind::text;
        Field::Kind field = Field::Kind::begin; // field
        std::optional<bool> checkbox; // field begin
        union {
            std::int64_t note = 0; // note
            const MarkdownDocument::Image* image; // image; held by the converter
        };
        SegmentText text; // text, code; a field's instruction

        static Atom makeText(std::string_view text) { return make(Kind::text, text); }
        static Atom makeCode(std::string_view text) { return make(Kind::code, text); }
        static Atom makeImage(const MarkdownDocument::Image& image)
        {
            Atom atom = make(Kind::image);
            atom.image = &image;
            return atom;
        }
        static Atom makeNote(std::int64_t number)
        {
            Atom atom = make(Kind::note);
            atom.note = number;
            return atom;
        }
        static Atom makeField(Field::Kind field, std::optional<bool> checkbox = {}, std::string_view instruction = {})
        {
            Atom atom = make(Kind::field, instruction);
            atom.field = field;
            atom.checkbox = checkbox;
            return atom;
        }
        static Atom makeLineBreak() { return make(Kind::lineBreak); }

    private:
        static Atom make(Kind kind, std::string_view text = {})
        {
            Atom atom;
            atom.kind = kind;
            atom.text = SegmentText(text);
            return atom;
        }
    };
    Atom atom;
    const RunFormat* format = nullptr; // held by the converter
    const std::string* link = nullptr; // held by the converter; null for none
};
static_assert(sizeof(Segment) <= 48, "a paragraph may hold millions of segments");

// Segments in document order. A deque: it grows without moving what it holds, and the inline
// conversion frees it from the front as it goes.
using Segments = std::deque<Segment>;

// The segments of one paragraph, or of one simple field's result, as they are made. A text
// next to a text that the inline conversion would join with it anyway is joined at once, so a
// paragraph of many runs formatted alike costs one segment, not one per run. Joined are texts
// of the same format and link that are monospace (they end in one code span), and plain
// texts outside fields with nothing to wrap them (they end as one top-level text). Texts in a
// field's result stay apart: the field may still put a link around each.
class SegmentList {
public:
    enum class Scope { paragraph, fieldResult };

    explicit SegmentList(Scope scope) : m_scope(scope) { }

    void push(Segment segment);
    Segments take() { return std::move(m_segments); }

private:
    bool joinsNeighbouringText(const Segment& segment) const;

    Segments m_segments;
    std::size_t m_openFields = 0; // as the field pass will count them
    Scope m_scope;
};

// Collects the blocks of one run of block-level elements, grouping code lines, quotes and
// list items.
struct Assembler {
    struct ListKey {
        std::string instance;
        std::int64_t level = 0;
        bool ordered = false;
        std::int64_t start = 1;
        std::int64_t indent = 0;
    };
    struct Open {
        ListKey key;
        std::vector<MarkdownDocument::ListItem> items;
    };

    std::vector<Block> output;
    std::vector<Open> lists;
    std::optional<std::vector<std::string>> codeLines;
    std::optional<std::int64_t> codeIndent;
    std::vector<Block> quote;

    void appendCodeLine(const std::string& line, std::optional<std::int64_t> indent);
    void flushCode();
    void flushQuote();
    void closeList();
    void closeAllLists();
    void finish();
    bool attach(Block& block, std::optional<std::int64_t> indent);
    void appendToQuote(Block block);
    void appendListItem(std::optional<bool> checked, std::vector<Block> blocks, const ListKey& key);
    void appendBlock(Block block, std::optional<std::int64_t> indent);
};

class Converter {
public:
    Converter(OfficePackage package, std::string assetsFolder);
    DocxImport convert();

    // Block walk, notes, headers and comments.
    void blocks(const Elements& elements, Assembler& assembler);
    void flushTextBoxes(Assembler& assembler);
    std::vector<Block> assembledBlocks(const Elements& elements);
    static Elements fallbackContent(const Elements& children);
    void countHeadersAndComments();
    std::optional<std::int64_t> noteNumber(const std::string& key);
    std::vector<std::vector<Block>> noteBodies();

    // Paragraphs.
    void paragraph(const XML::Element& element, Assembler& assembler);
    Segments resolveFields(Segments segments);
    static bool hasVisibleContent(const std::vector<Inline>& inlines);
    void codeText(const Elements& elements, std::string& text);
    static bool hasBottomBorderOnly(const XML::Element* properties);
    static void trimInlines(std::vector<Inline>& inlines);
    static std::optional<bool> takeCheckbox(std::vector<Inline>& inlines);
    static void prependCheckbox(std::vector<Inline>& inlines, bool checked);
    static Block blockFrom(std::vector<Inline> inlines);

    // Runs and paragraph content.
    void paragraphContent(const Elements& elements, const RunFormat* format, const std::string* link,
        std::vector<std::string>& bookmarks, SegmentList& out);
    void run(const XML::Element& element, const RunFormat* format, const std::string* link, SegmentList& out);
    std::optional<std::string> hyperlinkTarget(const XML::Element& element) const;
    bool skipsContentControl(const Elements& children);

    // Fields.
    Segments evaluateField(const std::string& instruction, Segments result, std::optional<bool> checkbox);

    // Segments to inlines; the segments are used up as they are converted.
    static std::vector<Inline> inlines(Segments segments);

    // The one copy of a format or link that segments point at; it lives as long as the converter.
    const RunFormat* internFormat(const RunFormat& format);
    const std::string* internLink(std::string_view link);

    // Pictures.
    std::optional<Segment::Atom> drawing(const XML::Element& element);
    std::optional<Segment::Atom> vmlPicture(const XML::Element& element);
    std::optional<Segment::Atom> pictureAtom(const std::optional<std::string>& embed, const std::optional<std::string>& link,
        const std::string& alt);
    std::optional<std::string> importPicture(const std::string& part);

    // Tables.
    std::optional<Block> table(const XML::Element& element);

    // Heading anchors and internal links.
    std::vector<Block> resolveLinks(std::vector<Block> blocks);

    OfficePackage package;
    std::string assetsFolder;
    WordStyles styles;
    WordNumbering numbering;
    // Shared: a notes part's table serves every note of the part.
    std::shared_ptr<const OfficePackage::Relationships> relationships;
    struct NoteContent {
        std::shared_ptr<const XML::Element> tree; // keeps the elements alive
        Elements elements;
        // Shared: a notes part's table serves every note of the part.
        std::shared_ptr<const OfficePackage::Relationships> relationships;
    };
    std::unordered_map<std::string, NoteContent> noteContent;
    std::unordered_map<std::string, std::int64_t> noteNumbers;
    std::vector<std::string> noteOrder;
    bool inNote = false;
    std::vector<Elements> pendingTextBoxes;
    ImportReport report;
    std::vector<ImportedImage> images;
    std::unordered_map<std::string, std::optional<std::string>> imagePaths;
    std::unordered_map<std::string, std::map<std::int64_t, std::int64_t>> counters;
    std::unordered_map<std::int64_t, std::vector<std::string>> headingBookmarks;
    std::int64_t headingCount = 0;
    bool hasTitle = false;

private:
    struct RunFormatHash {
        std::size_t operator()(const RunFormat& format) const;
    };

    void countUnknown(const std::string& local) { ++report.unknown[local]; }

    // Sets keep their elements in place, so segments can point at them.
    std::unordered_set<RunFormat, RunFormatHash> m_formats;
    std::unordered_set<std::string> m_links;
    // The pictures that segments point at; a deque, so they never move.
    std::deque<MarkdownDocument::Image> m_images;
};

// Free helpers.
std::vector<std::string> fieldTokens(std::string_view instruction);
std::optional<bool> formCheckbox(const Elements& children);
std::optional<std::string> symbolText(const XML::Element& symbol);
void equationText(const XML::Element& element, std::string& text);
std::string linkScheme(std::string_view target);
std::string plainText(const std::vector<Inline>& inlines);
// Heading blocks carry their running number in the id until links are resolved.
std::string headingNumberId(std::int64_t number);
std::optional<std::int64_t> headingNumber(const std::string& id);

// Pictures.
struct SniffedImage {
    PartBytes bytes;
    std::string extension;
};
// Pictures in a format the markdown can show are passed on as they are, never copied.
std::optional<SniffedImage> sniffImageType(PartBytes bytes);
std::optional<Bytes> pngData(std::span<const std::uint8_t> bytes);
// Pictures larger than this are not decoded.
constexpr std::uint64_t maximumDecodedPixels = 100'000'000;

}
