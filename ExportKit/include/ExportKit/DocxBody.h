#pragma once

#include <DocumentKit/Bytes.h>
#include <DocumentKit/MarkdownDocument.h>
#include <ExportKit/DocxImage.h>
#include <ExportKit/DocxStyles.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

struct InlineStyle;
struct ParagraphProperties;

// The main document part of an exported Word package, written in one go by the constructor,
// together with what the other parts must hold: the part's relationships, the numbering
// instances and the pictures to store. Writing never fails: whatever Word cannot hold is
// written as text.
class DocxBody {
public:
    struct Relationship {
        std::string id; // "rId" and a number, from 4
        std::string type; // the full relationship type
        std::string target;
        bool external = false;
        bool operator==(const Relationship&) const = default;
    };

    struct Media {
        std::string path; // relative to the word folder: "media/image1.png"
        Bytes data;
        bool operator==(const Media&) const = default;
    };

    struct Bookmark {
        std::int64_t id = 0;
        std::string name;
        bool operator==(const Bookmark&) const = default;
    };

    // `images` are the loaded pictures by image source; `diagrams` the rendered diagram
    // pictures in the order of the document's diagram blocks. Neither is kept after
    // construction.
    DocxBody(const MarkdownDocument& document, const PageSize& page, const std::map<std::string, DocxImage>& images,
        const std::vector<DocxImage>& diagrams);
    // The same, handing each piece of the body to `handOn` as soon as it is complete, in order,
    // instead of keeping it: bodyPieces() and body() are then empty. What `handOn` gives back is
    // emptied and written again as a later piece, so that its memory is used again.
    using PieceSink = std::function<std::string(std::string piece)>;
    DocxBody(const MarkdownDocument& document, const PageSize& page, const std::map<std::string, DocxImage>& images,
        const std::vector<DocxImage>& diagrams, PieceSink handOn);

    // The complete text of word/document.xml: documentXMLHead(), body(), documentXMLTail().
    std::string documentXML() const;
    static std::string documentXMLHead();
    std::string documentXMLTail() const;
    // The content of "w:body" without the section properties.
    std::string body() const;
    // The same in the order written, in pieces of about a megabyte: a body of many megabytes is
    // never grown (and copied) as one string.
    const std::vector<std::string>& bodyPieces() const { return m_pieces; }
    const PageSize& page() const { return m_page; }
    const std::vector<Relationship>& relationships() const { return m_relationships; }
    const std::vector<DocxStyles::ListInstance>& lists() const { return m_lists; }
    const std::vector<Media>& media() const { return m_media; }
    const std::unordered_map<std::string, Bookmark>& bookmarks() const { return m_bookmarks; }

private:
    using Block = MarkdownDocument::Block;
    using Inline = MarkdownDocument::Inline;

    void appendBlock(const Block& block, std::int64_t indent, int depth, int level);
    void appendParagraph(const ParagraphProperties& properties, std::string_view content);
    void appendCode(std::string_view text, std::int64_t indent);
    void appendList(const MarkdownDocument::List& list, std::int64_t indent, int depth, int level);
    void appendTable(const MarkdownDocument::Table& table, std::int64_t indent);
    void appendImage(const MarkdownDocument::Image& image, std::int64_t indent, int depth);
    void appendDiagram(std::string_view source, std::int64_t indent);

    void appendRuns(std::string& out, const std::vector<Inline>& inlines, const InlineStyle& style,
        std::optional<std::string_view> verticalAlignment);
    void appendImageRun(std::string& out, const MarkdownDocument::Image& image, const InlineStyle& style,
        std::optional<std::string_view> verticalAlignment);
    std::optional<std::string> hyperlink(std::string_view target, const std::optional<std::string>& title);
    std::optional<std::string> drawing(const DocxImage& picture, const std::string& key, std::string_view description);
    std::string addRelationship(std::string_view type, std::string target, bool external);
    std::int64_t textWidth() const { return m_page.width - 2 * m_page.margin; }
    void sealPiece();
    std::string handOnPiece(std::string piece);

    PageSize m_page;
    std::vector<Relationship> m_relationships;
    std::vector<DocxStyles::ListInstance> m_lists;
    std::vector<Media> m_media;
    const std::map<std::string, DocxImage>* m_images = nullptr;
    const std::vector<DocxImage>* m_diagrams = nullptr;
    std::size_t m_diagramsWritten = 0;
    std::unordered_map<std::string, std::string> m_mediaIDs;
    std::int64_t m_drawings = 0;
    std::int64_t m_width = 0;
    std::unordered_map<std::string, Bookmark> m_bookmarks;
    std::unordered_map<std::string, std::string> m_linkIDs;
    std::vector<std::string> m_pieces;
    std::string m_body; // the piece being written
    PieceSink m_handOn; // while the constructor runs
    bool m_sealedAny = false;
    bool m_sealedEndsWithTable = false;
};

}
