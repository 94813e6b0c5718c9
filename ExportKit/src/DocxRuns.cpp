/*
 * Writes the WordprocessingML for paragraph properties and text runs by appending to the caller's
 * string, so the pieces of a document build up in one buffer. appendTextRun gathers the content of
 * a run and calls appendRunProperties to put the formatting in front of it. Both property writers
 * add nothing when no property is set, so plain text carries no empty elements. Child elements
 * come out in the fixed order the schema prescribes, so a new one must go in at its own place.
 */
#include "DocxBodyPrivate.h"

#include <ExportKit/DocxStyles.h>
#include <ExportKit/XmlEscape.h>

namespace ostrel {

void ParagraphProperties::appendXML(std::string& out) const
{
    if (!style && !numbering && !borders && !indent && !alignment)
        return;
    out += "<w:pPr>";
    if (style)
        out += "<w:pStyle w:val=\"" + *style + "\"/>";
    if (numbering) {
        out += "<w:numPr><w:ilvl w:val=\"" + std::to_string(numbering->level) + "\"/><w:numId w:val=\""
            + std::to_string(numbering->id) + "\"/></w:numPr>";
    }
    if (borders)
        out += "<w:pBdr>" + *borders + "</w:pBdr>";
    if (indent) {
        out += "<w:ind w:left=\"" + std::to_string(indent->left) + "\"";
        if (indent->hanging > 0)
            out += " w:hanging=\"" + std::to_string(indent->hanging) + "\"";
        out += "/>";
    }
    if (alignment)
        out += "<w:jc w:val=\"" + *alignment + "\"/>";
    out += "</w:pPr>";
}

ParagraphProperties ParagraphProperties::forText(std::int64_t indent, int depth)
{
    ParagraphProperties properties;
    if (depth > 0) {
        properties.style = "Quote";
        // The Quote style already indents by 720, so a first-level quote needs no indent of its
        // own. An indent of 1440 does, and the direct value then overrides the style's.
        if (indent != 720)
            properties.indent = Indent { indent, 0 };
    } else if (indent > 0) {
        properties.indent = Indent { indent, 0 };
    }
    return properties;
}

void appendRunProperties(std::string& out, const InlineStyle& style, std::optional<std::string_view> verticalAlignment)
{
    if (!style.link && !style.code && !style.strong && !style.emphasis && !style.strikethrough && !verticalAlignment)
        return;
    out += "<w:rPr>";
    // A run can name one character style, so a link takes Hyperlink and code inside it gets its
    // font directly. The shading and size of InlineCode are left out there.
    if (style.link) {
        out += "<w:rStyle w:val=\"Hyperlink\"/>";
        if (style.code)
            out += DocxStyles::fonts("Courier New");
    } else if (style.code) {
        out += "<w:rStyle w:val=\"InlineCode\"/>";
    }
    if (style.strong)
        out += "<w:b/><w:bCs/>";
    if (style.emphasis)
        out += "<w:i/><w:iCs/>";
    if (style.strikethrough)
        out += "<w:strike/>";
    if (verticalAlignment) {
        out += "<w:vertAlign w:val=\"";
        out += *verticalAlignment;
        out += "\"/>";
    }
    out += "</w:rPr>";
}

void appendTextRun(std::string& out, std::string_view text, const InlineStyle& style,
    std::optional<std::string_view> verticalAlignment)
{
    if (text.empty())
        return;
    std::string content;
    std::size_t pieceStart = 0;
    bool first = true;
    std::string piece;
    while (true) {
        const std::size_t tab = text.find('\t', pieceStart);
        const std::string_view raw = text.substr(pieceStart, tab == std::string_view::npos ? std::string_view::npos : tab - pieceStart);
        // A tab stands between two pieces: "a\tb" gives text a, w:tab, text b. A leading tab gives
        // w:tab first, because the empty piece before it writes no w:t.
        if (!first)
            content += "<w:tab/>";
        first = false;
        if (!raw.empty()) {
            // A CR LF pair counts as one line break, so it becomes one blank.
            piece.clear();
            for (std::size_t i = 0; i < raw.size(); ++i) {
                const char c = raw[i];
                if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') {
                    piece += ' ';
                    ++i;
                } else if (c == '\r' || c == '\n') {
                    piece += ' ';
                } else {
                    piece += c;
                }
            }
            // Without the preserve attribute Word would drop blanks at the ends of the piece.
            content += "<w:t xml:space=\"preserve\">";
            appendXmlText(content, piece);
            content += "</w:t>";
        }
        if (tab == std::string_view::npos)
            break;
        pieceStart = tab + 1;
    }
    if (content.empty())
        return;
    out += "<w:r>";
    appendRunProperties(out, style, verticalAlignment);
    out += content;
    out += "</w:r>";
}

}
