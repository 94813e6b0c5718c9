// The block kinds of the body that take more than one paragraph or a package part of their
// own: lists, tables, pictures and diagrams.
#include <ExportKit/DocxBody.h>

#include <ExportKit/XmlEscape.h>

#include "DocxBodyPrivate.h"
#include "XmlPrivate.h"

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

constexpr std::int64_t levelIndent = 720;
constexpr std::int64_t hangingIndent = 360;
constexpr std::int64_t minimumColumnWidth = 400;
constexpr std::int64_t cellPadding = 216;
constexpr std::int64_t minimumPictureWidth = 720;
// An inch has 914,400 EMU and 1,440 twips, which makes 635 to the twip; at 96 pixels to the inch a
// pixel is 9,525.
constexpr double emuPerTwip = 635;
constexpr double emuPerPixel = 9525;

// Rounds to a whole EMU but never to zero, so that a very thin picture keeps a size.
std::int64_t extent(double value) { return std::max<std::int64_t>(1, std::llround(value)); }

const char* alignmentValue(MarkdownDocument::Table::Alignment alignment)
{
    switch (alignment) {
    case MarkdownDocument::Table::Alignment::left: return "left";
    case MarkdownDocument::Table::Alignment::center: return "center";
    case MarkdownDocument::Table::Alignment::right: return "right";
    case MarkdownDocument::Table::Alignment::none: return nullptr;
    }
    return nullptr;
}

}

// `level` is that of the surrounding list. Levels stop at 8, the ninth and last that Word has, so
// lists nested deeper stay on it and differ only by their indent.
void DocxBody::appendList(const MarkdownDocument::List& list, std::int64_t indent, int depth, int level)
{
    const int listLevel = std::min(level + 1, 8);
    m_lists.push_back({ list.ordered ? DocxStyles::ListKind::ordered : DocxStyles::ListKind::bullet, listLevel,
        list.start > 0 ? list.start : 0 });
    // Numbering ids are positions in m_lists counted from 1, so entries must keep the order in
    // which they were added.
    const std::int64_t numberingID = std::int64_t(m_lists.size());
    std::optional<std::int64_t> taskID;

    const std::int64_t itemIndent = indent + levelIndent;
    std::optional<ParagraphProperties::Indent> paragraphIndent;
    // Only an indent other than 720 times (level + 1) is written out. A top-level list at indent 0
    // has 720 and matches; the same list in a quote has 1440 against 720, so its paragraphs carry
    // their own.
    if (itemIndent != (listLevel + 1) * levelIndent)
        paragraphIndent = ParagraphProperties::Indent { itemIndent, hangingIndent };

    for (const MarkdownDocument::ListItem& item : list.items) {
        std::int64_t itemNumbering = numberingID;
        // Having a box counts here, ticked or not. Such items of an unordered list share one task
        // entry, made when the first turns up; in an ordered list they keep their number and show
        // the box after it.
        if (item.checked && !list.ordered) {
            if (!taskID) {
                m_lists.push_back({ DocxStyles::ListKind::task, listLevel, 1 });
                taskID = std::int64_t(m_lists.size());
            }
            itemNumbering = *taskID;
        }

        std::string content;
        if (item.checked)
            appendTextRun(content, *item.checked ? "\u2612 " : "\u2610 ", {}, std::nullopt);

        ParagraphProperties properties;
        properties.style = "ListParagraph";
        properties.numbering = ParagraphProperties::Numbering { itemNumbering, listLevel };
        properties.indent = paragraphIndent;
        // The marker paragraph is written without appendBlock(), so the picture width is set here,
        // and again for each item, as nested blocks may have changed it.
        m_width = textWidth() - itemIndent;

        // A leading paragraph or picture joins the paragraph that carries the marker. An item that
        // is empty or starts with another kind, such as a table, still gets that paragraph, and
        // its blocks follow below.
        std::size_t merged = 0;
        if (!item.blocks.empty()) {
            const Block& first = item.blocks.front();
            if (const auto* paragraph = first.as<Block::Paragraph>()) {
                appendRuns(content, paragraph->content, {}, std::nullopt);
                merged = 1;
            } else if (const auto* image = first.as<MarkdownDocument::Image>()) {
                appendImageRun(content, *image, {}, std::nullopt);
                merged = 1;
            }
        }
        appendParagraph(properties, content);
        for (std::size_t i = merged; i < item.blocks.size(); ++i)
            appendBlock(item.blocks[i], itemIndent, depth, listLevel);
    }
}

void DocxBody::appendTable(const MarkdownDocument::Table& table, std::int64_t indent)
{
    const std::int64_t columns = std::int64_t(table.header.size());
    if (columns == 0)
        return;
    // Columns share the width evenly but get at least 400, even if the table then passes the
    // margin. With 9000 available, 4 columns get 2250 each, while 30 need 12000 and get 400.
    // Division rounds down, so the table width is multiplied back: 7 columns of 1285 make 8995.
    const std::int64_t columnWidth = std::max(textWidth() - indent, minimumColumnWidth * columns) / columns;
    const std::string width = std::to_string(columnWidth);

    std::string out = "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\""
        + std::to_string(columns * columnWidth) + "\" w:type=\"dxa\"/>";
    if (indent > 0)
        out += "<w:tblInd w:w=\"" + std::to_string(indent) + "\" w:type=\"dxa\"/>";
    out += "<w:tblBorders>" + DocxStyles::tableBorders()
        + "</w:tblBorders><w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"0\" "
          "w:lastColumn=\"0\" w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (std::int64_t i = 0; i < columns; ++i)
        out += "<w:gridCol w:w=\"" + width + "\"/>";
    out += "</w:tblGrid>";

    auto appendRow = [&](const std::vector<std::vector<Inline>>& cells, bool header) {
        out += header ? "<w:tr><w:trPr><w:tblHeader/></w:trPr>" : "<w:tr>";
        for (std::size_t i = 0; i < cells.size(); ++i) {
            out += "<w:tc><w:tcPr><w:tcW w:w=\"" + width + "\" w:type=\"dxa\"/>";
            if (header)
                out += "<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"F3F4F6\"/>";
            out += "</w:tcPr><w:p>";
            ParagraphProperties properties;
            properties.style = "TableText";
            if (i < table.alignments.size()) {
                if (const char* alignment = alignmentValue(table.alignments[i]))
                    properties.alignment = alignment;
            }
            properties.appendXML(out);
            // A cell may hold a picture, so the limit becomes the column less its padding: 2250
            // leaves 2034.
            m_width = columnWidth - cellPadding;
            InlineStyle style;
            style.strong = header;
            appendRuns(out, cells[i], style, std::nullopt);
            out += "</w:p></w:tc>";
        }
        out += "</w:tr>";
    };
    appendRow(table.header, /*header=*/true);
    for (const auto& row : table.rows)
        appendRow(row, /*header=*/false);
    out += "</w:tbl>";
    m_body += out;
}

std::optional<std::string> DocxBody::drawing(const DocxImage& picture, const std::string& key, std::string_view description)
{
    // These checks come before anything is recorded, so a refused picture leaves no part,
    // relationship or number behind. They also keep zero out of the divisions below.
    const std::optional<std::string> extension = picture.fileExtension();
    if (!extension || picture.pixelWidth <= 0 || picture.pixelHeight <= 0 || picture.data.empty())
        return std::nullopt;

    // Drawings with the same key share one media part and relationship, but each gets its own
    // number, since drawing ids should differ within a document.
    auto known = m_mediaIDs.find(key);
    if (known == m_mediaIDs.end()) {
        std::string path = "media/image" + std::to_string(m_media.size() + 1) + "." + *extension;
        m_media.push_back({ path, picture.data });
        known = m_mediaIDs.emplace(key, addRelationship("image", std::move(path), /*external=*/false)).first;
    }
    const std::string number = std::to_string(++m_drawings);

    // The picture shrinks to fit both limits in proportion and is never enlarged. At 1200 by 600
    // pixels it is 11,430,000 EMU wide; a limit of 9000 twips is 5,715,000, so the scale is 0.5
    // and the height 2,857,500. The floor of 720 keeps the scale positive where deep indents use
    // up the width.
    const double maximumWidth = double(std::max(m_width, minimumPictureWidth)) * emuPerTwip;
    const double maximumHeight = double(m_page.height - 2 * m_page.margin) * emuPerTwip;
    const double naturalWidth = double(picture.pixelWidth) * emuPerPixel;
    const double naturalHeight = double(picture.pixelHeight) * emuPerPixel;
    const double scale = std::min({ 1.0, maximumWidth / naturalWidth, maximumHeight / naturalHeight });
    const std::string cx = std::to_string(extent(naturalWidth * scale));
    const std::string cy = std::to_string(extent(naturalHeight * scale));

    std::string out = "<w:drawing><wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent cx=\"" + cx
        + "\" cy=\"" + cy + "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"" + number
        + "\" name=\"Picture " + number + "\" descr=\"";
    appendXmlAttribute(out, description);
    out += "\"/><wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData uri=\"";
    out += xml::picture;
    out += "\"><pic:pic><pic:nvPicPr><pic:cNvPr id=\"" + number + "\" name=\"Picture " + number
        + "\"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed=\"" + known->second
        + "\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
          "<a:ext cx=\"" + cx + "\" cy=\"" + cy
        + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData>"
          "</a:graphic></wp:inline></w:drawing>";
    return out;
}

void DocxBody::appendImageRun(std::string& out, const MarkdownDocument::Image& image, const InlineStyle& style,
    std::optional<std::string_view> verticalAlignment)
{
    const auto picture = m_images->find(image.src);
    if (picture != m_images->end()) {
        // The prefix keeps these keys apart from those of diagrams; otherwise a picture whose
        // source reads "diagram 0" would show that diagram.
        if (auto drawn = drawing(picture->second, "src " + image.src, image.alt)) {
            out += "<w:r>";
            appendRunProperties(out, style, verticalAlignment);
            out += *drawn;
            out += "</w:r>";
            return;
        }
    }
    appendTextRun(out, image.alt, style, verticalAlignment);
}

void DocxBody::appendImage(const MarkdownDocument::Image& image, std::int64_t indent, int depth)
{
    std::string content;
    appendImageRun(content, image, {}, std::nullopt);
    appendParagraph(ParagraphProperties::forText(indent, depth), content);
}

void DocxBody::appendDiagram(std::string_view source, std::int64_t indent)
{
    // The counter moves on even when a diagram cannot be drawn, so that later ones stay matched to
    // their pictures. One without a usable picture appears as its source, set as code.
    const std::size_t index = m_diagramsWritten++;
    if (index < m_diagrams->size()) {
        if (auto drawn = drawing((*m_diagrams)[index], "diagram " + std::to_string(index),
                "Diagram " + std::to_string(index + 1))) {
            ParagraphProperties properties;
            if (indent > 0)
                properties.indent = ParagraphProperties::Indent { indent, 0 };
            properties.alignment = "center";
            appendParagraph(properties, "<w:r>" + *drawn + "</w:r>");
            return;
        }
    }
    appendCode(source, indent);
}

}
