/*
 * Writes a whole document as Markdown. blocks() renders each element through block(), which
 * returns to blocks() for quotes and list items, so nested content is finished first and its lines
 * are then prefixed by quoted() or indent(). A block that yields empty text is left out together
 * with its separator. markdown() runs once around all this to unify line ends and close the text
 * with a line feed.
 */
#include <ImportKit/MarkdownWriter.h>

#include "UnicodePrivate.h"

#include <algorithm>

namespace ostrel {

namespace {

using Document = MarkdownDocument;
using Block = MarkdownDocument::Block;

// The pieces are views into `text`, which must outlive them. Empty text gives one empty line,
// which lets indent() write the marker of an item without content.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find('\n', start);
        if (found == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, found - start));
        start = found + 1;
    }
}

std::string joined(const std::vector<std::string>& pieces, std::string_view separator)
{
    std::string out;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0)
            out += separator;
        out += pieces[index];
    }
    return out;
}

// A leading thematic break would read back as front matter or a setext underline.
void replaceLeadingRule(std::string& text)
{
    // The line feed in the test keeps longer runs such as "----" out of the match.
    if (text == "---" || text.starts_with("---\n"))
        text.replace(0, 3, "***");
}

// The pieces of an HTML block's text between newline characters of any kind.
std::vector<std::string_view> splitAtNewlines(std::string_view text)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t index = 0;
    while (index < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[index]);
        std::size_t length = 0;
        // The lengths are those of the UTF-8 forms: one byte for line feed, vertical tab and form
        // feed, two for U+0085, three for U+2028 and U+2029. A carriage return takes a following
        // line feed with it, so the pair does not leave an empty piece.
        if (c == '\n' || c == 0x0B || c == 0x0C)
            length = 1;
        else if (c == '\r')
            length = index + 1 < text.size() && text[index + 1] == '\n' ? 2 : 1;
        else if (c == 0xC2 && index + 1 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x85)
            length = 2;
        else if (c == 0xE2 && index + 2 < text.size() && static_cast<unsigned char>(text[index + 1]) == 0x80
            && (static_cast<unsigned char>(text[index + 2]) == 0xA8 || static_cast<unsigned char>(text[index + 2]) == 0xA9))
            length = 3;
        if (length == 0) {
            ++index;
            continue;
        }
        pieces.push_back(text.substr(start, index - start));
        index += length;
        start = index;
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

// An item is tight with one block, or with a paragraph followed directly by a nested list. Other
// combinations need blank lines between their blocks to stay apart when read back.
bool isLooseItem(const Document::ListItem& item)
{
    if (item.blocks.size() <= 1)
        return false;
    return !(item.blocks.size() == 2 && item.blocks[0].as<Block::Paragraph>() && item.blocks[1].as<Document::List>());
}

std::string quoted(std::string_view content)
{
    // An empty quote is still written, as a lone marker. Empty lines inside a quote also keep
    // their marker, because a bare blank line would split it in two.
    if (content.empty())
        return ">";
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(content))
        lines.push_back(line.empty() ? ">" : "> " + std::string(line));
    return joined(lines, "\n");
}

// Blank lines are dropped because a blank line can end an HTML block in Markdown, leaving the rest
// to be read as ordinary text.
std::string html(std::string_view text)
{
    std::vector<std::string> kept;
    for (std::string_view piece : splitAtNewlines(text)) {
        if (!piece.empty() && !importText::isBlank(piece))
            kept.emplace_back(piece);
    }
    return joined(kept, "\n");
}

}

std::string MarkdownWriter::markdown(const Document& document)
{
    std::string text = blocks(document.blocks, "\n\n");
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Code is written without escaping and can still carry carriage returns. A carriage return
        // with a line feed, or alone, becomes one line feed.
        if (text[index] != '\r') {
            normalized += text[index];
            continue;
        }
        normalized += '\n';
        if (index + 1 < text.size() && text[index + 1] == '\n')
            ++index;
    }
    // An empty document stays an empty string and gets no closing line feed.
    if (normalized.empty())
        return normalized;
    replaceLeadingRule(normalized);
    normalized += '\n';
    return normalized;
}

std::string MarkdownWriter::blocks(const std::vector<Block>& sequence, std::string_view separator)
{
    // Adjacent lists of one kind would merge when read back; the second takes the other
    // markers. Blocks that write nothing are passed over, so the comparison is always with
    // the last list that was written.
    std::vector<std::string> written;
    const Document::List* lastList = nullptr;
    bool lastListAlternate = false;
    for (const Block& element : sequence) {
        const auto* list = element.as<Document::List>();
        // Three bulleted lists in a row get "- ", "* " and "- ": the flag flips each time a list
        // follows one of its own kind.
        bool alternate = list && lastList && lastList->ordered == list->ordered && !lastListAlternate;
        std::string text = block(element, alternate);
        if (text.empty())
            continue;
        written.push_back(std::move(text));
        // This is null after a block that is not a list, so a list following a paragraph goes back
        // to the default marker.
        lastList = list;
        lastListAlternate = alternate;
    }
    return joined(written, separator);
}

std::string MarkdownWriter::block(const Block& element, bool alternate)
{
    if (const auto* heading = element.as<Block::Heading>()) {
        std::int64_t level = std::clamp<std::int64_t>(heading->level, 1, 6);
        // A heading marked with hashes has to fit on one line. Levels 1 and 2 can be underlined
        // instead and so keep their breaks; deeper levels fall through and have each break written
        // as a space. Text that trims to nothing falls through too, as an underline needs text
        // above it.
        if (heading->level <= 2 && containsBreak(heading->content)) {
            std::string text = trimmed(inlines(heading->content, false, false, 0, 0));
            if (!text.empty())
                return text + (heading->level <= 1 ? "\n===" : "\n---");
        }
        std::string text = escapeClosingHashes(trimmed(inlines(heading->content, true, false, 0, 0)));
        std::string hashes(std::size_t(level), '#');
        return text.empty() ? hashes : hashes + " " + text;
    }
    if (const auto* paragraph = element.as<Block::Paragraph>())
        return trimmed(inlines(paragraph->content, false, false, 0, 0));
    if (const auto* listBlock = element.as<Document::List>())
        return list(*listBlock, alternate);
    if (const auto* tableBlock = element.as<Document::Table>())
        return table(*tableBlock);
    if (const auto* code = element.as<Block::Code>())
        return fenced(code->text, code->language);
    if (const auto* mermaid = element.as<Block::Mermaid>())
        return fenced(mermaid->source, "mermaid");
    if (const auto* quote = element.as<Block::Quote>())
        return quoted(blocks(quote->blocks, "\n\n"));
    if (const auto* picture = element.as<Document::Image>())
        return image(*picture);
    if (const auto* markup = element.as<Block::Html>())
        return html(markup->text);
    if (const auto* notes = element.as<Block::Notes>()) {
        if (notes->bodies.empty())
            return {};
        // Notes become a rule and an ordered list counted from 1, so a note's number is its
        // position in `bodies`.
        Document::List numbered { true, 1, {} };
        for (const auto& body : notes->bodies)
            numbered.items.push_back({ std::nullopt, body });
        return "---\n\n" + list(numbered, false);
    }
    return "---"; // rule
}

std::string MarkdownWriter::list(const Document::List& list, bool alternate)
{
    if (list.items.empty())
        return {};
    // One loose item makes the whole list loose. The separator is used between items and also
    // between the blocks inside each item.
    bool loose = std::any_of(list.items.begin(), list.items.end(), isLooseItem);
    std::string separator = loose ? "\n\n" : "\n";
    // Markdown accepts at most nine digits in a list number and no sign, so a start of -3 is
    // written as 0.
    std::int64_t first = std::clamp<std::int64_t>(list.start, 0, 999'999'999);
    std::vector<std::string> items;
    for (std::size_t k = 0; k < list.items.size(); ++k) {
        const Document::ListItem& item = list.items[k];
        std::string marker = list.ordered ? std::to_string(first + std::int64_t(k)) + (alternate ? ") " : ". ")
                                          : (alternate ? "* " : "- ");
        std::string body = blocks(item.blocks, separator);
        // With the "- " marker, a body that begins with a rule would make the line "- ---", which
        // reads as a rule and not as an item.
        replaceLeadingRule(body);
        // The box is part of a paragraph's text in Markdown, so it is left out when the item
        // starts with another kind of block.
        if (item.checked && !item.blocks.empty() && item.blocks[0].as<Block::Paragraph>())
            body = (*item.checked ? "[x] " : "[ ] ") + body;
        std::string text = indent(body, marker);
        // An item with no content is its marker alone, whose closing space is dropped.
        if (text.ends_with(' '))
            text.pop_back();
        items.push_back(std::move(text));
    }
    return joined(items, separator);
}

// Lines after the first are indented by the marker's width, which keeps them inside the item: four
// spaces under "10. ", two under "- ". Empty lines get no padding.
std::string MarkdownWriter::indent(std::string_view body, std::string_view marker)
{
    std::string padding(importText::characterCount(marker), ' ');
    std::vector<std::string> lines;
    bool firstLine = true;
    for (std::string_view line : splitLines(body)) {
        if (firstLine)
            lines.push_back(std::string(marker) + std::string(line));
        else
            lines.push_back(line.empty() ? std::string() : padding + std::string(line));
        firstLine = false;
    }
    return joined(lines, "\n");
}

std::string MarkdownWriter::table(const Document::Table& table)
{
    // The widest of header, alignments and body rows sets the column count, and row() fills
    // shorter rows with empty cells. A header is written even if the table has none, since
    // Markdown needs one: with no header cells and rows of three, the first line has three empty
    // cells.
    std::size_t columns = std::max(table.header.size(), table.alignments.size());
    for (const auto& bodyRow : table.rows)
        columns = std::max(columns, bodyRow.size());
    if (columns < 1)
        return {};
    std::vector<std::string> markers;
    for (std::size_t column = 0; column < columns; ++column) {
        auto alignment = column < table.alignments.size() ? table.alignments[column] : Document::Table::Alignment::none;
        switch (alignment) {
        case Document::Table::Alignment::left: markers.emplace_back(":---"); break;
        case Document::Table::Alignment::center: markers.emplace_back(":---:"); break;
        case Document::Table::Alignment::right: markers.emplace_back("---:"); break;
        case Document::Table::Alignment::none: markers.emplace_back("---"); break;
        }
    }
    std::vector<std::string> lines { row(table.header, columns), "| " + joined(markers, " | ") + " |" };
    for (const auto& bodyRow : table.rows)
        lines.push_back(row(bodyRow, columns));
    return joined(lines, "\n");
}

std::string MarkdownWriter::row(const std::vector<std::vector<Inline>>& cells, std::size_t columns)
{
    std::vector<std::string> written;
    for (const auto& cell : cells) {
        std::string text = trimmed(inlines(cell, true, true, 0, 0));
        std::string piped;
        // Pipes are escaped in the finished text, which also covers those in code spans and link
        // targets that escape() does not handle.
        for (char c : text) {
            if (c == '|')
                piped += '\\';
            piped += c;
        }
        written.push_back(std::move(piped));
    }
    while (written.size() < columns)
        written.emplace_back();
    return "| " + joined(written, " | ") + " |";
}

std::string MarkdownWriter::fenced(std::string_view code, std::string_view info)
{
    // The info string after a backtick fence may not contain a backtick, so such a string gets
    // tildes.
    char fenceCharacter = info.find('`') != std::string_view::npos ? '~' : '`';
    std::string fence(3, fenceCharacter);
    // The fence grows until the code does not contain it: code holding three backticks gets a
    // fence of four.
    while (code.find(fence) != std::string_view::npos)
        fence += fenceCharacter;
    std::string out = fence + std::string(info) + "\n";
    if (!code.empty())
        out += std::string(code) + "\n";
    return out + fence;
}

// Cuts blanks and line feeds from both ends, along with a hard break at the end, whose backslash
// would otherwise be left over as visible text.
std::string MarkdownWriter::trimmed(std::string_view text)
{
    auto isBlank = [](std::string_view character) { return character == " " || character == "\t" || character == "\n"; };
    importText::CharacterWalk walk(text);
    std::optional<std::string_view> first;
    while ((first = walk.next()) && isBlank(*first)) { }
    if (!first)
        return {};
    std::size_t begin = std::size_t(first->data() - text.data());
    // The first kept character may still go with a line break after it: "\\" and "\n" at the
    // end go together.
    walk.setFront(begin);
    while (true) {
        // Taken before the step back, so that the walk can be returned to the end of the last
        // character to keep.
        std::size_t end = walk.back();
        auto last = walk.previous();
        if (!last)
            break;
        if (*last == "\n") {
            // After a line feed, one more character is read. A backslash belongs to the break and
            // is dropped with it; anything else is handed back to be judged on the next turn. So
            // "a\\\n" and "a\n" both give "a".
            std::size_t beforeBreak = walk.back();
            if (auto escape = walk.previous(); !escape || *escape != "\\")
                walk.setBack(beforeBreak);
            continue;
        }
        if (*last == " " || *last == "\t")
            continue;
        walk.setBack(end);
        break;
    }
    // Reached when the text was nothing but a hard break: its backslash counted as the first
    // visible character and was then dropped.
    if (walk.back() == begin)
        return {};
    return std::string(text.substr(begin, walk.back() - begin));
}

// A run of hashes after a blank at the end of a heading is taken as its closing sequence and
// disappears. "C #" therefore becomes "C \\#", while "C#" has no blank before the hash and is left
// alone.
std::string MarkdownWriter::escapeClosingHashes(std::string_view text)
{
    static const importText::Pattern closingHashes("(^|[ \\t])(#+)$");
    std::string out(text);
    if (auto run = closingHashes.firstMatch(out, 2))
        out.insert(run->first, "\\");
    return out;
}

}
