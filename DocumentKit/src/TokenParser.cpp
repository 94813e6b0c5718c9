/*
 * Builds a Markdown document from a flat sequence of tokens, with recursive calls standing for the
 * nesting. The entry points set up a reader and a parser over the bytes, and parseBlocks pulls
 * tokens until the closing type its caller named or the end of the stream. Headings, paragraphs
 * and table cells go through parseInlines, which turns a token's children into inlines with a
 * stack of open spans. Looking ahead and taking a token share the m_ahead queue, so tokens are
 * handled in the order the reader gave them. Malformed JSON and too deep nesting throw, while
 * unknown or unbalanced tokens are tolerated.
 */
#include "TokenParserPrivate.h"

#include "UnicodePrivate.h"

#include <algorithm>
#include <charconv>

namespace ostrel {

namespace {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// The text without one final line feed (a final CR LF is one character and stays).
std::string withoutFinalLineFeed(std::string_view text)
{
    // So "a\n" becomes "a" and "a\n\n" becomes "a\n", while "a\r\n" is left whole.
    if (text.ends_with('\n') && !text.ends_with("\r\n"))
        text.remove_suffix(1);
    return std::string(text);
}

// An optional sign and decimal digits within 64 bits, else nothing.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    // from_chars takes a minus sign but no plus, so a plus is dropped first.
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text == "-")
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "2x" gives nothing, as does a number too big for 64 bits.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The first piece of the text split at white space, or nothing.
std::optional<std::string> firstWord(std::string_view text)
{
    std::size_t start = std::string::npos;
    std::size_t index = 0;
    while (index < text.size()) {
        unsigned char lead = static_cast<unsigned char>(text[index]);
        // The lead byte tells how many bytes the UTF-8 character has. A stray continuation byte
        // counts as one, so the scan still moves on.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A character cut off by the end of the text is shortened, which keeps the loop below
        // inside the view.
        length = std::min(length, text.size() - index);
        char32_t codePoint = lead;
        if (length > 1) {
            // The mask strips the length bits from the lead byte. For the bytes C3 A9 the length
            // is 2, C3 & 1F is 3, and (3 << 6) | 29 gives U+00E9, all in hexadecimal.
            codePoint = lead & (0xFF >> (length + 1));
            for (std::size_t k = 1; k < length; ++k)
                codePoint = (codePoint << 6) | (static_cast<unsigned char>(text[index + k]) & 0x3F);
        }
        bool blank = documentText::isWhitespace(codePoint);
        if (blank && start != std::string::npos)
            return std::string(text.substr(start, index - start));
        if (!blank && start == std::string::npos)
            start = index;
        index += length;
    }
    if (start == std::string::npos)
        return std::nullopt;
    return std::string(text.substr(start));
}

}

MarkdownDocument MarkdownDocument::fromTokenJSON(std::span<const std::uint8_t> json)
{
    // The parser keeps a reference to the reader, so the reader is made first and outlives it.
    // Passing no closing type makes the top level run to the end of the token array.
    TokenReader reader(json);
    TokenParser parser(reader);
    return MarkdownDocument { parser.parseBlocks(std::nullopt) };
}

MarkdownDocument MarkdownDocument::fromTokenJSON(std::string_view json)
{
    return fromTokenJSON(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

std::vector<Block> TokenParser::parseBlocks(const std::optional<std::string_view>& until)
{
    // The top level itself counts as depth 1, so 399 containers fit inside it before the next is
    // refused. The limit bounds the recursion and with it the call stack.
    if (++m_depth > maximumDepth)
        refuseTokenJSON("containers nest too deeply");
    std::vector<Block> blocks;
    while (!atEnd()) {
        const Token token = next();
        const std::string_view type = token.type;
        // The closing token is consumed here. A nested container of the same type has already
        // taken its own closing token in its own call, so this one belongs to the container at
        // hand. If the stream ends first, the container ends with it.
        if (until && type == *until)
            break;
        if (type == "heading_open") {
            std::int64_t level = 1;
            if (const auto tag = token.tag) {
                std::string_view rest = documentText::dropFirstCharacter(*tag);
                // A rest of "3" gives level 3, "9" is clamped to 6, and text that is no integer
                // falls back to 1, as does a heading without a tag.
                level = std::clamp<std::int64_t>(parseInteger(rest).value_or(1), 1, 6);
            }
            auto content = parseInlines("heading_close");
            blocks.push_back(Block::heading(level, std::string(token.id.value_or("")), std::move(content)));
        } else if (type == "paragraph_open") {
            auto content = parseInlines("paragraph_close");
            // A paragraph holding nothing but one image is promoted to an image block. An image
            // with text beside it stays inline in its paragraph.
            if (content.size() == 1 && content[0].as<MarkdownDocument::Image>())
                blocks.push_back(Block::image(std::move(*content[0].as<MarkdownDocument::Image>())));
            else
                blocks.push_back(Block::paragraph(std::move(content)));
        } else if (type == "bullet_list_open") {
            blocks.push_back(Block::list(parseList(false, 1, "bullet_list_close")));
        } else if (type == "ordered_list_open") {
            blocks.push_back(Block::list(parseList(true, token.start.value_or(1), "ordered_list_close")));
        } else if (type == "blockquote_open") {
            blocks.push_back(Block::quote(parseBlocks("blockquote_close")));
        } else if (type == "table_open") {
            blocks.push_back(Block::table(parseTable()));
        } else if (type == "fence") {
            // Only the first word of the info string names the language, so "js title" gives "js".
            // An empty or blank info string gives no language, which becomes "" for a code block.
            auto language = firstWord(token.info.value_or(""));
            std::string text = withoutFinalLineFeed(token.content.value_or(""));
            if (language && documentText::lowercased(*language) == "mermaid")
                blocks.push_back(Block::mermaid(std::move(text)));
            else
                blocks.push_back(Block::code(language.value_or(""), std::move(text)));
        } else if (type == "code_block") {
            blocks.push_back(Block::code("", withoutFinalLineFeed(token.content.value_or(""))));
        } else if (type == "hr") {
            blocks.push_back(Block::rule());
        } else {
            parseOther(token, blocks);
        }
    }
    // Pairs with the increment at the top, so that sibling containers do not add up to a false
    // depth.
    --m_depth;
    return blocks;
}

// Handles the types parseBlocks has no case for by keeping their content and dropping the wrapper.
// It appends to the caller's list, so the content lands where the unknown container stood.
void TokenParser::parseOther(const Token& token, std::vector<Block>& blocks)
{
    const std::string_view type = token.type;
    if (endsWith(type, "_open")) {
        // Cutting the five characters of "_open" from "section_open" leads to "section_close". The
        // string must live until parseBlocks returns, because that call only gets a view of it.
        std::string closing = std::string(type.substr(0, type.size() - 5)) + "_close";
        for (Block& block : parseBlocks(closing))
            blocks.push_back(std::move(block));
    } else if (endsWith(type, "_close")) {
        // A closing token that ends no container at this level is dropped, and the blocks around
        // it stay as they are.
        return;
    } else if (token.children) {
        auto content = inlines(*token.children);
        if (!content.empty())
            blocks.push_back(Block::paragraph(std::move(content)));
    } else if (const auto content = token.content; content && !content->empty()) {
        blocks.push_back(Block::paragraph({ Inline::text(withoutFinalLineFeed(*content)) }));
    }
}

// Collects inlines up to and including the closing token. Pieces from several tokens are merged,
// so text that meets at a seam becomes one run.
std::vector<Inline> TokenParser::parseInlines(std::string_view until)
{
    std::vector<Inline> result;
    while (!atEnd()) {
        const Token token = next();
        if (token.type == until)
            break;
        // Children win over content: when a token has a child list, even an empty one, its plain
        // content is not used.
        if (token.children)
            appendMerging(inlines(*token.children), result);
        else if (const auto& content = token.content; content && !content->empty())
            appendText(*content, result);
    }
    return result;
}

MarkdownDocument::List TokenParser::parseList(bool ordered, std::int64_t start, std::string_view until)
{
    MarkdownDocument::List list { ordered, start, {} };
    while (!atEnd()) {
        const Token token = next();
        if (token.type == until)
            break;
        // Whatever stands between two items is skipped one token at a time.
        if (token.type != "list_item_open")
            continue;
        std::optional<bool> checked;
        // The task marker sits inside the item's first paragraph, so it is found by looking ahead
        // without consuming anything; parseBlocks must still see that paragraph. The pointers lead
        // into the queue and are done with before parseBlocks takes tokens from it.
        const Token* paragraph = ahead(0);
        const Token* inlineToken = paragraph && paragraph->type == "paragraph_open" ? ahead(1) : nullptr;
        // An item without the marker leaves `checked` empty, which sets a plain item apart from an
        // unticked task. A marker that lacks its own value counts as unticked.
        if (inlineToken && inlineToken->children && !inlineToken->children->empty()
            && inlineToken->children->front().type == "ostrel_task")
            checked = inlineToken->children->front().checked.value_or(false);
        list.items.push_back({ checked, parseBlocks("list_item_close") });
    }
    return list;
}

MarkdownDocument::Table TokenParser::parseTable()
{
    using Alignment = MarkdownDocument::Table::Alignment;
    std::vector<std::vector<Inline>> header;
    std::vector<std::vector<std::vector<Inline>>> rows;
    std::vector<Alignment> alignments;
    std::vector<std::vector<Inline>> row;
    bool inHead = false;
    while (!atEnd()) {
        const Token token = next();
        const std::string_view type = token.type;
        if (type == "table_close")
            break;
        if (type == "thead_open") {
            inHead = true;
        } else if (type == "thead_close") {
            inHead = false;
        } else if (type == "tr_open") {
            row.clear();
        } else if (type == "tr_close") {
            if (inHead)
                header = row;
            else
                rows.push_back(row);
        } else if (type == "th_open" || type == "td_open") {
            // Column alignment is taken from head cells alone; an align value on a body cell has
            // no effect.
            if (inHead)
                alignments.push_back(MarkdownDocument::Table::alignmentFromRawValue(token.align.value_or("")).value_or(Alignment::none));
            // Reading the cell also consumes its closing token, so the loop never meets th_close
            // or td_close for a cell it opened.
            row.push_back(parseInlines(type == "th_open" ? "th_close" : "td_close"));
        }
    }
    // The header sets the width. With three header cells, a body row of two gains an empty cell
    // and a row of five loses its last two.
    std::size_t columns = header.size();
    for (auto& bodyRow : rows)
        bodyRow.resize(columns);
    alignments.resize(columns, Alignment::none);
    return { std::move(alignments), std::move(header), std::move(rows) };
}

// Each open span is a frame on the stack, and inlines go to the topmost frame. A closing token
// turns its frame into one inline of the frame below, and what the root frame holds at the end is
// the result.
std::vector<Inline> TokenParser::inlines(const std::vector<Token>& children)
{
    std::vector<Frame> stack;
    stack.push_back({ nullptr, "root", {} });
    for (const Token& child : children) {
        const std::string_view type = child.type;
        // Looked up anew for each child, since pushing a frame may move the vector's elements and
        // leave an older reference dangling.
        std::vector<Inline>& target = stack.back().content;
        if (type == "text" || type == "html_inline") {
            appendText(child.content.value_or(""), target);
        } else if (type == "code_inline") {
            appendMerging(Inline::code(std::string(child.content.value_or(""))), target);
        } else if (type == "softbreak") {
            appendMerging(Inline::softBreak(), target);
        } else if (type == "hardbreak") {
            appendMerging(Inline::lineBreak(), target);
        } else if (type == "image") {
            const auto title = child.title;
            // The alternative text comes from the token's content. A missing title stays distinct
            // from an empty one.
            appendMerging(Inline::image({ std::string(child.src.value_or("")), std::string(child.content.value_or("")),
                              title ? std::optional<std::string>(*title) : std::nullopt }),
                target);
        } else if (type == "ostrel_task") {
            // The marker produces no inline, because parseList has already read its state for the
            // item.
            continue;
        } else if (endsWith(type, "_open")) {
            // The frame points at the child and views its type, so `children` must stay in place
            // until the frame is closed; a link needs the token for its href and title.
            stack.push_back({ &child, type.substr(0, type.size() - 5), {} });
        } else if (endsWith(type, "_close")) {
            // "em_close" yields "em" and closes only a frame of that kind on top. Any other
            // closing token is ignored, and the size test keeps the root frame from being popped.
            if (stack.size() > 1 && stack.back().kind == type.substr(0, type.size() - 6)) {
                // The frame is moved out before the pop destroys it, and the pop comes before the
                // append so that back() is then the parent.
                Frame frame = std::move(stack.back());
                stack.pop_back();
                appendMerging(closeFrame(frame), stack.back().content);
            }
        } else if (const auto& content = child.content; content && !content->empty()) {
            appendText(*content, target);
        }
    }
    // Spans left open lose their formatting but keep their content, which moves down frame by
    // frame into the root.
    while (stack.size() > 1) {
        Frame frame = std::move(stack.back());
        stack.pop_back();
        appendMerging(std::move(frame.content), stack.back().content);
    }
    return std::move(stack.back().content);
}

std::vector<Inline> TokenParser::closeFrame(Frame& frame)
{
    if (frame.kind == "strong")
        return { Inline::strong(std::move(frame.content)) };
    if (frame.kind == "em")
        return { Inline::emphasis(std::move(frame.content)) };
    if (frame.kind == "s")
        return { Inline::strikethrough(std::move(frame.content)) };
    if (frame.kind == "link") {
        const auto title = frame.token->title;
        return { Inline::link(std::string(frame.token->href.value_or("")),
            title ? std::optional<std::string>(*title) : std::nullopt, std::move(frame.content)) };
    }
    // A kind with no inline of its own is unwrapped, and its content joins the parent directly.
    return std::move(frame.content);
}

bool TokenParser::atEnd() { return ahead(0) == nullptr; }

// Call this only after atEnd() returned false: taking the front of an empty queue is undefined.
Token TokenParser::next()
{
    ahead(0);
    Token token = std::move(m_ahead.front());
    m_ahead.pop_front();
    return token;
}

// Reads from the reader until the queue holds offset + 1 tokens, so ahead(1) on an empty queue
// reads two. The pointer is good only until next() takes that token.
const Token* TokenParser::ahead(std::size_t offset)
{
    while (m_ahead.size() <= offset) {
        // The slot is made first so the reader can fill it in place, and is removed again when no
        // token came.
        if (!m_reader.next(m_ahead.emplace_back())) {
            m_ahead.pop_back();
            return nullptr;
        }
    }
    return &m_ahead[offset];
}

void TokenParser::appendMerging(std::vector<Inline> additions, std::vector<Inline>& target)
{
    // Going one by one lets the first addition join text at the end of the target: "a" followed by
    // "b" and an emphasis gives "ab" and the emphasis.
    for (Inline& addition : additions)
        appendMerging(std::move(addition), target);
}

void TokenParser::appendMerging(Inline addition, std::vector<Inline>& target)
{
    if (const auto* text = addition.as<Inline::Text>()) {
        if (!target.empty()) {
            // Two text inlines never end up side by side through this path, as new text extends
            // the last one.
            if (auto* last = target.back().as<Inline::Text>()) {
                last->text += text->text;
                return;
            }
        }
        if (text->text.empty())
            return;
    }
    target.push_back(std::move(addition));
}

// The same as appending a text inline, without making one first.
void TokenParser::appendText(std::string_view text, std::vector<Inline>& target)
{
    if (!target.empty()) {
        if (auto* last = target.back().as<Inline::Text>()) {
            last->text += text;
            return;
        }
    }
    if (!text.empty())
        target.push_back(Inline::text(std::string(text)));
}

}
