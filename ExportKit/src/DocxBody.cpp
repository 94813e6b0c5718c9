/*
 * Turns a parsed Markdown document into the body text of a Word document, all of it during
 * construction. A first pass over the headings numbers the bookmarks; a second writes the
 * top-level blocks through appendBlock(), which recurses for quotes and lists and leaves inline
 * content to appendRuns(). Text gathers in m_body and leaves in pieces, either to the given sink
 * or into m_pieces. Lists, links and pictures add records to members on the way, complete only
 * when the constructor ends. The full part is the head, the pieces in order, then the tail.
 */
#include <ExportKit/DocxBody.h>

#include <ExportKit/DocxText.h>
#include <ExportKit/UriReference.h>
#include <ExportKit/XmlEscape.h>

#include "DocxBodyPrivate.h"
#include "XmlPrivate.h"

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

constexpr std::int64_t quoteIndent = 720;
// Body pieces are made this large and handed on once nearly full, so that one rarely grows;
// a top-level block is never split.
constexpr std::size_t pieceSize = std::size_t(1) << 20;
// A block starts only in a piece below 917,504 of its 1,048,576 bytes, so more than 131,072 are
// still free for it.
constexpr std::size_t pieceFull = pieceSize - pieceSize / 8;
constexpr std::string_view relationshipTypeBase = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Built once, on the first call. A prefix used in the body but not declared here would break the
// part as namespaced XML.
const std::string& namespaceDeclarations()
{
    static const std::string text = [] {
        std::string out;
        const std::pair<const char*, std::string_view> declarations[] = {
            { "w", xml::wordMain },
            { "r", xml::relationships },
            { "wp", xml::wordDrawing },
            { "a", xml::drawingMain },
            { "pic", xml::picture },
        };
        for (const auto& [prefix, uri] : declarations) {
            if (!out.empty())
                out += ' ';
            out += "xmlns:";
            out += prefix;
            out += "=\"";
            out += uri;
            out += '"';
        }
        return out;
    }();
    return text;
}

// The scheme is the first non-empty piece before a colon; only these become hyperlinks.
bool hasAcceptedScheme(std::string_view target)
{
    std::size_t start = 0;
    while (start < target.size() && target[start] == ':')
        ++start;
    const std::size_t colon = target.find(':', start);
    std::string scheme(target.substr(start, colon == std::string_view::npos ? std::string_view::npos : colon - start));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

}

DocxBody::DocxBody(const MarkdownDocument& document, const PageSize& page, const std::map<std::string, DocxImage>& images,
    const std::vector<DocxImage>& diagrams)
    : DocxBody(document, page, images, diagrams, nullptr)
{
}

// With a sink the pieces go there and m_pieces stays empty, so body() then returns nothing;
// without one they are kept for it.
DocxBody::DocxBody(const MarkdownDocument& document, const PageSize& page, const std::map<std::string, DocxImage>& images,
    const std::vector<DocxImage>& diagrams, PieceSink handOn)
    : m_page(page)
    , m_images(&images)
    , m_diagrams(&diagrams)
    , m_width(page.width - 2 * page.margin)
    , m_handOn(std::move(handOn))
{
    // Bookmarks are settled before any block is written, so that a link can lead to a heading
    // further down. The number is the map size plus one: the third distinct id gets 3 and
    // "_Ostrel3". A repeated id keeps its first number.
    for (const Block& block : document.allBlocks()) {
        const auto* heading = block.as<Block::Heading>();
        if (!heading || heading->id.empty() || m_bookmarks.contains(heading->id))
            continue;
        const std::int64_t number = std::int64_t(m_bookmarks.size()) + 1;
        m_bookmarks.emplace(heading->id, Bookmark { number, "_Ostrel" + std::to_string(number) });
    }
    m_body.reserve(pieceSize);
    // Level -1 means outside any list; appendList() adds one, which makes an outermost list level
    // 0.
    for (const Block& block : document.blocks) {
        appendBlock(block, 0, 0, -1);
        if (m_body.size() >= pieceFull)
            sealPiece();
    }
    // Word needs a paragraph after a table that ends the body, and an empty document gets one too.
    // If the last block was just sealed, m_body is empty and the flag kept by sealPiece() answers
    // instead; the closing paragraph is then a piece of its own.
    const bool endsWithTable = m_body.empty() ? m_sealedEndsWithTable : m_body.ends_with("</w:tbl>");
    if ((m_body.empty() && !m_sealedAny) || endsWithTable)
        m_body += "<w:p/>";
    if (!m_body.empty())
        handOnPiece(std::move(m_body));
    // A moved-from string has no defined content, so it is replaced. The pointers lead to
    // constructor arguments that need not outlive this call; no block can be written after this.
    m_body = std::string();
    m_images = nullptr;
    m_diagrams = nullptr;
    m_handOn = nullptr;
}

// The flags are set before the text moves away, as the end of the constructor can no longer look
// at it. The string that comes back may be a used buffer, so it is emptied, and reserve()
// allocates only if it is too small.
void DocxBody::sealPiece()
{
    m_sealedAny = true;
    m_sealedEndsWithTable = m_body.ends_with("</w:tbl>");
    m_body = handOnPiece(std::move(m_body));
    m_body.clear();
    m_body.reserve(pieceSize);
}

std::string DocxBody::handOnPiece(std::string piece)
{
    if (m_handOn)
        return m_handOn(std::move(piece));
    m_pieces.push_back(std::move(piece));
    return {};
}

std::string DocxBody::body() const
{
    std::size_t size = 0;
    for (const std::string& piece : m_pieces)
        size += piece.size();
    std::string out;
    out.reserve(size);
    for (const std::string& piece : m_pieces)
        out += piece;
    return out;
}

std::string DocxBody::documentXML() const
{
    return documentXMLHead() + body() + documentXMLTail();
}

std::string DocxBody::documentXMLHead()
{
    std::string out(xml::declaration);
    out += "<w:document ";
    out += namespaceDeclarations();
    out += "><w:body>";
    return out;
}

// Closes what documentXMLHead() opened. The section properties must be the last child of the body,
// so no block may follow them.
std::string DocxBody::documentXMLTail() const
{
    const std::string margin = std::to_string(m_page.margin);
    return "<w:sectPr><w:pgSz w:w=\"" + std::to_string(m_page.width) + "\" w:h=\"" + std::to_string(m_page.height)
        + "\"/><w:pgMar w:top=\"" + margin + "\" w:right=\"" + margin + "\" w:bottom=\"" + margin + "\" w:left=\""
        + margin + "\" w:header=\"720\" w:footer=\"720\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>";
}

// `content` goes in as finished XML, so callers must have escaped its text already. The properties
// have to come first in the paragraph.
void DocxBody::appendParagraph(const ParagraphProperties& properties, std::string_view content)
{
    m_body += "<w:p>";
    properties.appendXML(m_body);
    m_body += content;
    m_body += "</w:p>";
}

// `indent` is the left offset in twips, `depth` counts the quotes around the block and `level` is
// the list level around it. A paragraph in a quote inside a top-level list item gets 1440, 1 and
// 0. A block kind without a branch here still compiles but writes nothing.
void DocxBody::appendBlock(const Block& block, std::int64_t indent, int depth, int level)
{
    // Pictures are fitted to m_width. An earlier block may have left a narrower value there, a
    // table its cell width for one, so it is set anew for each block.
    m_width = textWidth() - indent;
    std::visit(
        [&](const auto& value) {
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, Block::Heading>) {
                ParagraphProperties properties;
                properties.style = "Heading" + std::to_string(value.level);
                if (indent > 0)
                    properties.indent = ParagraphProperties::Indent { indent, 0 };
                std::string content;
                const auto bookmark = value.id.empty() ? m_bookmarks.end() : m_bookmarks.find(value.id);
                if (bookmark != m_bookmarks.end()) {
                    content += "<w:bookmarkStart w:id=\"" + std::to_string(bookmark->second.id) + "\" w:name=\""
                        + bookmark->second.name + "\"/>";
                }
                appendRuns(content, value.content, {}, std::nullopt);
                if (bookmark != m_bookmarks.end())
                    content += "<w:bookmarkEnd w:id=\"" + std::to_string(bookmark->second.id) + "\"/>";
                appendParagraph(properties, content);
            } else if constexpr (std::is_same_v<Value, Block::Paragraph>) {
                std::string content;
                appendRuns(content, value.content, {}, std::nullopt);
                appendParagraph(ParagraphProperties::forText(indent, depth), content);
            } else if constexpr (std::is_same_v<Value, MarkdownDocument::List>) {
                appendList(value, indent, depth, level);
            } else if constexpr (std::is_same_v<Value, MarkdownDocument::Table>) {
                appendTable(value, indent);
            } else if constexpr (std::is_same_v<Value, Block::Code>) {
                appendCode(value.text, indent);
            } else if constexpr (std::is_same_v<Value, Block::Mermaid>) {
                appendDiagram(value.source, indent);
            } else if constexpr (std::is_same_v<Value, Block::Quote>) {
                for (const Block& child : value.blocks)
                    appendBlock(child, indent + quoteIndent, depth + 1, level);
            } else if constexpr (std::is_same_v<Value, MarkdownDocument::Image>) {
                appendImage(value, indent, depth);
            } else if constexpr (std::is_same_v<Value, Block::Html>) {
                for (const std::string& line : htmlLines(value.text)) {
                    std::string content;
                    appendTextRun(content, line, {}, std::nullopt);
                    appendParagraph(ParagraphProperties::forText(indent, depth), content);
                }
            } else if constexpr (std::is_same_v<Value, Block::Notes>) {
                // Notes borrow the numbered list: the first body becomes item 1, the second item
                // 2. Only kind, level and start go into m_lists, so a temporary list is enough.
                MarkdownDocument::List list;
                list.ordered = true;
                list.start = 1;
                for (const std::vector<Block>& body : value.bodies)
                    list.items.push_back({ std::nullopt, body });
                appendList(list, indent, depth, level);
            } else if constexpr (std::is_same_v<Value, Block::Rule>) {
                ParagraphProperties properties;
                properties.borders = "<w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"D0D7DE\"/>";
                if (indent > 0)
                    properties.indent = ParagraphProperties::Indent { indent, 0 };
                appendParagraph(properties, {});
            }
        },
        block.value);
}

void DocxBody::appendCode(std::string_view text, std::int64_t indent)
{
    // All lines share one run, with a break before each line but the first: "a", an empty line and
    // "b" give a, two breaks, b. The loop ends only after the text behind the last line feed, so a
    // final line feed leaves a break at the end, and empty text gives an empty run.
    std::string run = "<w:r>";
    std::size_t lineStart = 0;
    bool first = true;
    while (true) {
        const std::size_t feed = text.find('\n', lineStart);
        std::string_view line = text.substr(lineStart, feed == std::string_view::npos ? std::string_view::npos : feed - lineStart);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!first)
            run += "<w:br/>";
        first = false;
        if (!line.empty()) {
            run += "<w:t xml:space=\"preserve\">";
            // Tabs are expanded before escaping, because "<" becomes "&lt;" and would count as
            // four columns instead of one.
            appendXmlText(run, line.find('\t') == std::string_view::npos ? std::string(line) : expandTabs(line));
            run += "</w:t>";
        }
        if (feed == std::string_view::npos)
            break;
        lineStart = feed + 1;
    }
    run += "</w:r>";
    ParagraphProperties properties;
    properties.style = "Code";
    if (indent > 0)
        properties.indent = ParagraphProperties::Indent { indent + 86, 0 };
    appendParagraph(properties, run);
}

// Each nested element adds to the style for its own content only; its siblings still see the
// caller's. Vertical alignment is replaced rather than combined, so a subscript inside a
// superscript is written as subscript.
void DocxBody::appendRuns(std::string& out, const std::vector<Inline>& inlines, const InlineStyle& style,
    std::optional<std::string_view> verticalAlignment)
{
    for (const Inline& item : inlines) {
        item.visit(
            [&](const auto& value) {
                using Value = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Value, Inline::Text>) {
                    appendTextRun(out, value.text, style, verticalAlignment);
                } else if constexpr (std::is_same_v<Value, Inline::Code>) {
                    appendTextRun(out, value.text, style.withCode(), verticalAlignment);
                } else if constexpr (std::is_same_v<Value, Inline::Strong>) {
                    appendRuns(out, value.content, style.withStrong(), verticalAlignment);
                } else if constexpr (std::is_same_v<Value, Inline::Emphasis>) {
                    appendRuns(out, value.content, style.withEmphasis(), verticalAlignment);
                } else if constexpr (std::is_same_v<Value, Inline::Strikethrough>) {
                    appendRuns(out, value.content, style.withStrikethrough(), verticalAlignment);
                } else if constexpr (std::is_same_v<Value, Inline::Link>) {
                    // Within an open link only the inner link's content is written, so hyperlink
                    // elements do not nest. The return leaves the visitor for this item; the loop
                    // goes on with the next.
                    if (style.link) {
                        appendRuns(out, value.content, style, verticalAlignment);
                        return;
                    }
                    const std::optional<std::string> tag = hyperlink(value.href, value.title);
                    if (!tag) {
                        appendRuns(out, value.content, style, verticalAlignment);
                        return;
                    }
                    out += *tag;
                    appendRuns(out, value.content, style.withLink(), verticalAlignment);
                    out += "</w:hyperlink>";
                } else if constexpr (std::is_same_v<Value, MarkdownDocument::Image>) {
                    appendImageRun(out, value, style, verticalAlignment);
                } else if constexpr (std::is_same_v<Value, Inline::Superscript>) {
                    appendRuns(out, value.content, style, "superscript");
                } else if constexpr (std::is_same_v<Value, Inline::Subscript>) {
                    appendRuns(out, value.content, style, "subscript");
                } else if constexpr (std::is_same_v<Value, Inline::NoteReference>) {
                    appendTextRun(out, std::to_string(value.number), style, "superscript");
                } else if constexpr (std::is_same_v<Value, Inline::LineBreak>) {
                    out += "<w:r><w:br/></w:r>";
                } else if constexpr (std::is_same_v<Value, Inline::SoftBreak>) {
                    appendTextRun(out, " ", style, verticalAlignment);
                }
            });
    }
}

// Returns the opening tag alone; the caller writes the content and the closing tag. Without a
// value the caller writes the content as ordinary text, without link style.
std::optional<std::string> DocxBody::hyperlink(std::string_view target, const std::optional<std::string>& title)
{
    std::string tooltip;
    if (title) {
        tooltip = " w:tooltip=\"";
        appendXmlAttribute(tooltip, *title);
        tooltip += '"';
    }
    // A link within the document. "#caf%C3%A9" looks for the heading id "café", while "#100%"
    // cannot be decoded and is looked up as written. The bookmark name needs no escaping, as it is
    // a fixed prefix and digits.
    if (target.starts_with('#')) {
        const std::string_view fragment = target.substr(1);
        const std::string identifier = percentDecoded(fragment).value_or(std::string(fragment));
        const auto bookmark = m_bookmarks.find(identifier);
        if (bookmark == m_bookmarks.end())
            return std::nullopt;
        return "<w:hyperlink w:anchor=\"" + bookmark->second.name + "\"" + tooltip + " w:history=\"1\">";
    }
    if (target.find(':') == std::string_view::npos || !hasAcceptedScheme(target) || !isUriReference(target))
        return std::nullopt;
    // Each distinct target gets one relationship, made on first use; a second link to the same
    // address reuses its id.
    std::string key(target);
    auto known = m_linkIDs.find(key);
    if (known == m_linkIDs.end())
        known = m_linkIDs.emplace(key, addRelationship("hyperlink", key, /*external=*/true)).first;
    // The target passed the URI check, so it holds no character that needs escaping.
    return "<w:hyperlink r:id=\"" + known->second + "\"" + tooltip + " w:history=\"1\">";
}

// The number is the count so far plus four: first rId4, then rId5. Links and pictures share the
// sequence. Entries may only be added, since removing one would let an id be given out twice.
std::string DocxBody::addRelationship(std::string_view type, std::string target, bool external)
{
    std::string id = "rId" + std::to_string(m_relationships.size() + 4);
    m_relationships.push_back({ id, std::string(relationshipTypeBase) + std::string(type), std::move(target), external });
    return id;
}

}
