/*
 * Converts a table element into a Markdown table when its shape permits, and into an HTML table
 * otherwise. Converter::table collects rows and cells, converts the content of each cell to
 * blocks, and only then chooses the form. Merged cells, skipped grid columns, or a block other
 * than a paragraph or image lead to HTML. The Markdown path flattens each cell through
 * cellInlines, while the HTML path goes through htmlTable, cellHTML and blockText, which recurse
 * for lists and quotes. Text is escaped once, where it turns into HTML, so strings those helpers
 * return must not be escaped again.
 */
#include "ConverterPrivate.h"

#include "UnicodePrivate.h"
#include "WordNamesPrivate.h"
#include "WordTextPrivate.h"

#include <ImportKit/MarkdownWriter.h>

namespace ostrel::docx {

using wordNames::w;

namespace {

struct Cell {
    std::vector<Block> blocks;
    // Grid columns covered, at least 1; htmlTable adds these up to locate cells.
    std::int64_t span = 1;
    // Vertical merging in three states: empty for an unmerged cell, true for the first cell of a
    // merge, false for one that continues it.
    std::optional<bool> restart;
    // Only the alignments of the first row reach the Markdown table, where they apply to whole
    // columns.
    MarkdownDocument::Table::Alignment alignment = MarkdownDocument::Table::Alignment::none;
};

using Rows = std::vector<std::vector<Cell>>;

// Looks through content controls and custom XML wrappers.
void elementsNamed(std::string_view local, const Elements& nodes, Elements& found)
{
    for (const XML::Element* element : nodes) {
        if (element->name.namespaceURI() != w)
            continue;
        // A match is not searched further, and a nested table is not entered, so its rows never
        // mix with those of the outer table.
        if (element->name.local() == local) {
            found.push_back(element);
        } else if (element->name.local() == "sdt") {
            const XML::Element* content = element->element(w, "sdtContent");
            // A control without sdtContent is searched through its direct children instead.
            elementsNamed(local, content ? content->elements() : element->elements(), found);
        } else if (element->name.local() == "customXml") {
            elementsNamed(local, element->elements(), found);
        }
    }
}

MarkdownDocument::Table::Alignment cellAlignment(const XML::Element& cell)
{
    using Alignment = MarkdownDocument::Table::Alignment;
    // The first paragraph speaks for the whole cell, and only its direct justification counts.
    // Values without a column equivalent, such as "both", give none.
    const XML::Element* paragraph = cell.element(w, "p");
    const XML::Element* properties = paragraph ? paragraph->element(w, "pPr") : nullptr;
    const XML::Element* justification = properties ? properties->element(w, "jc") : nullptr;
    if (!justification)
        return Alignment::none;
    std::string value = justification->attribute(w, "val").value_or("");
    if (value == "center")
        return Alignment::center;
    if (value == "right" || value == "end")
        return Alignment::right;
    if (value == "left" || value == "start")
        return Alignment::left;
    return Alignment::none;
}

// Flattens a cell's blocks into one line of inlines. Only paragraphs and images are handled, which
// suffices because table sends cells with other blocks to HTML.
std::vector<Inline> cellInlines(const std::vector<Block>& blocks, bool unbold)
{
    std::vector<Inline> result;
    for (const Block& block : blocks) {
        // Separates blocks only once something has been written, so an empty first paragraph
        // causes no leading break.
        if (!result.empty())
            result.push_back(Inline::lineBreak());
        if (auto* image = block.as<MarkdownDocument::Image>()) {
            result.push_back(Inline::image(*image));
        } else if (auto* paragraph = block.as<Block::Paragraph>()) {
            // With unbold, set for header cells, a paragraph made up entirely of strong inlines
            // loses that wrapper. A partly strong paragraph keeps its emphasis.
            bool allStrong = unbold && !paragraph->content.empty()
                && std::all_of(paragraph->content.begin(), paragraph->content.end(), [](const Inline& item) { return item.as<Inline::Strong>(); });
            if (allStrong) {
                for (const Inline& item : paragraph->content) {
                    auto& inner = item.as<Inline::Strong>()->content;
                    result.insert(result.end(), inner.begin(), inner.end());
                }
            } else {
                result.insert(result.end(), paragraph->content.begin(), paragraph->content.end());
            }
        }
    }
    return result;
}

std::string escapeHTML(std::string_view text)
{
    std::string result;
    // Going byte by byte does not disturb UTF-8, because the replaced characters are ASCII and
    // never occur inside a multi-byte sequence.
    for (char c : text) {
        switch (c) {
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        case '\n': result += "<br>"; break;
        default: result.push_back(c);
        }
    }
    return result;
}

// A picture in an HTML cell stays a picture.
std::string imageHTML(const MarkdownDocument::Image& image)
{
    return "<img src=\"" + escapeHTML(image.src) + "\" alt=\"" + escapeHTML(image.alt) + "\">";
}

// The visible text of inlines, escaped, with pictures kept as <img> elements.
std::string inlineHTML(const std::vector<Inline>& inlines)
{
    std::string result;
    std::vector<Inline> pending;
    // Plain inlines are gathered and converted together. They must be flushed before a picture or
    // nested content is written, or the order would change.
    auto flush = [&] {
        result += escapeHTML(inlineText(pending));
        pending.clear();
    };
    for (const Inline& item : inlines) {
        if (auto* image = item.as<MarkdownDocument::Image>()) {
            flush();
            result += imageHTML(*image);
            continue;
        }
        // Any inline with a content member counts as a wrapper and is descended into, so its text
        // and pictures survive but its formatting or link does not. A new wrapper type with such a
        // member is covered without a change here.
        const std::vector<Inline>* inner = item.visit(
            [](const auto& value) -> const std::vector<Inline>* {
                if constexpr (requires { value.content; })
                    return &value.content;
                else
                    return nullptr;
            });
        if (inner) {
            flush();
            result += inlineHTML(*inner);
            continue;
        }
        pending.push_back(item);
    }
    flush();
    return result;
}

// Declared ahead because blockText and cellHTML call each other for lists and quotes.
std::string cellHTML(const std::vector<Block>& blocks);

// The early returns hand back finished HTML, while the cases after them gather plain text that the
// last line escapes. Moving a case across that border would escape it twice or not at all.
std::string blockText(const Block& block)
{
    if (auto* list = block.as<MarkdownDocument::List>()) {
        std::string result;
        // List items are joined with spaces and lose their markers.
        for (std::size_t i = 0; i < list->items.size(); ++i)
            result += (i ? " " : "") + cellHTML(list->items[i].blocks);
        return result;
    }
    if (auto* quote = block.as<Block::Quote>())
        return cellHTML(quote->blocks);
    if (auto* image = block.as<MarkdownDocument::Image>())
        return imageHTML(*image);
    if (auto* paragraph = block.as<Block::Paragraph>())
        return inlineHTML(paragraph->content);
    if (auto* heading = block.as<Block::Heading>())
        return inlineHTML(heading->content);
    std::string text;
    if (auto* code = block.as<Block::Code>()) {
        text = code->text;
    } else if (auto* table = block.as<MarkdownDocument::Table>()) {
        // A nested table is reduced to the text of its cells, header first and then row by row,
        // joined with spaces.
        std::vector<std::string> parts;
        for (auto& cell : table->header)
            parts.push_back(inlineText(cell));
        for (auto& row : table->rows)
            for (auto& cell : row)
                parts.push_back(inlineText(cell));
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i ? " " : "") + parts[i];
    } else if (auto* html = block.as<Block::Html>()) {
        static const importText::Pattern tag("<[^>]*>");
        std::size_t at = 0;
        // Each tag becomes one space, so words that only a tag separated do not run together:
        // "<b>x</b>" gives " x ".
        for (auto [begin, end] : tag.matches(html->text, 0)) {
            text.append(html->text, at, begin - at);
            text += ' ';
            at = end;
        }
        text.append(html->text, at, std::string::npos);
    }
    return escapeHTML(text);
}

std::string cellHTML(const std::vector<Block>& blocks)
{
    std::string result;
    bool first = true;
    for (const Block& block : blocks) {
        std::string text = blockText(block);
        // Blocks without text are skipped, so they add no stray line breaks.
        if (text.empty())
            continue;
        result += (first ? "" : "<br>") + text;
        first = false;
    }
    return result;
}

std::string htmlTable(const Rows& rows)
{
    // Holds the grid column at which each cell begins: spans of 2, 1 and 1 start at 0, 2 and 3.
    // Vertical merges are matched by this column, because cell indexes shift when a row has wider
    // cells.
    std::vector<std::vector<std::int64_t>> starts(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::int64_t column = 0;
        for (const Cell& cell : rows[r]) {
            starts[r].push_back(column);
            column += cell.span;
        }
    }
    std::string html = "<table>\n";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        html += "<tr>";
        const char* name = r == 0 ? "th" : "td";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const Cell& cell = rows[r][c];
            // A continuing cell is already covered by the rowspan of the cell above, so writing it
            // would push the rest of the row to the right.
            if (cell.restart == std::optional<bool>(false))
                continue;
            std::int64_t spanned = 1;
            if (cell.restart == std::optional<bool>(true)) {
                // Counts the rows below that continue the merge at the same grid column and stops
                // at the first that does not. A start followed by two continuing rows gives a
                // rowspan of 3.
                for (std::size_t next = r + 1; next < rows.size(); ++next) {
                    bool continues = false;
                    for (std::size_t k = 0; k < rows[next].size(); ++k) {
                        if (starts[next][k] == starts[r][c] && rows[next][k].restart == std::optional<bool>(false)) {
                            continues = true;
                            break;
                        }
                    }
                    if (!continues)
                        break;
                    ++spanned;
                }
            }
            std::string attributes;
            if (cell.span >= 2)
                attributes += " colspan=\"" + std::to_string(cell.span) + "\"";
            if (spanned >= 2)
                attributes += " rowspan=\"" + std::to_string(spanned) + "\"";
            html += std::string("<") + name + attributes + ">" + cellHTML(cell.blocks) + "</" + name + ">";
        }
        html += "</tr>\n";
    }
    html += "</table>";
    return html;
}

}

// Returns nullopt when no row has a cell. Cells are converted in document order before the output
// form is chosen, since the choice depends on their blocks.
std::optional<Block> Converter::table(const XML::Element& element)
{
    Elements rowElements;
    elementsNamed("tr", element.elements(), rowElements);
    Rows rows;
    bool irregular = false;
    for (const XML::Element* row : rowElements) {
        if (const XML::Element* properties = row->element(w, "trPr")) {
            // Such a row does not fill the grid from edge to edge, which Markdown rows cannot
            // express.
            if (properties->element(w, "gridBefore") || properties->element(w, "gridAfter"))
                irregular = true;
        }
        Elements cellElements;
        elementsNamed("tc", row->elements(), cellElements);
        std::vector<Cell> cells;
        for (const XML::Element* cellElement : cellElements) {
            Cell cell;
            if (const XML::Element* properties = cellElement->element(w, "tcPr")) {
                if (const XML::Element* span = properties->element(w, "gridSpan")) {
                    auto value = wordText::integer(span->attribute(w, "val").value_or(""));
                    // A missing, unreadable or smaller value counts as a single column.
                    cell.span = value && *value >= 2 ? *value : 1;
                }
                // The element without a val attribute means the cell continues a merge, so
                // anything but "restart" gives false.
                if (const XML::Element* merge = properties->element(w, "vMerge"))
                    cell.restart = merge->attribute(w, "val") == std::optional<std::string>("restart");
            }
            cell.alignment = cellAlignment(*cellElement);
            Elements content;
            for (const XML::Element* child : cellElement->elements()) {
                if (child->name.local() != "tcPr")
                    content.push_back(child);
            }
            cell.blocks = assembledBlocks(content);
            cells.push_back(std::move(cell));
        }
        // Rows without cells are dropped, so the first stored row, which becomes the header, has
        // at least one cell.
        if (!cells.empty())
            rows.push_back(std::move(cells));
    }
    if (rows.empty())
        return std::nullopt;
    bool html = irregular;
    for (const auto& row : rows) {
        for (const Cell& cell : row) {
            // Tests whether restart is set, not its value, so a continuing cell calls for HTML as
            // well.
            if (cell.span > 1 || cell.restart)
                html = true;
            for (const Block& block : cell.blocks) {
                if (!block.as<Block::Paragraph>() && !block.as<MarkdownDocument::Image>())
                    html = true;
            }
        }
    }
    if (html)
        return Block::html(htmlTable(rows));
    MarkdownDocument::Table result;
    std::size_t columns = 0;
    // The widest row sets the number of columns.
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    for (const Cell& cell : rows.front()) {
        result.alignments.push_back(cell.alignment);
        result.header.push_back(cellInlines(cell.blocks, true));
    }
    // Columns beyond the header get no alignment: a header of 2 cells above a row of 3 yields
    // three alignments, the last one none.
    result.alignments.resize(columns, MarkdownDocument::Table::Alignment::none);
    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::vector<Inline>> cells;
        // Body cells keep their strong text, unlike those of the header.
        for (const Cell& cell : rows[r])
            cells.push_back(cellInlines(cell.blocks, false));
        result.rows.push_back(std::move(cells));
    }
    return Block::table(std::move(result));
}

}
