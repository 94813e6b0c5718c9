#include "TokenParserPrivate.h"

#include "UnicodePrivate.h"


#include <algorithm>
#include <charconv>

namespace ostrel {

namespace {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;
using Element = simdjson::dom::element;
using ElementType = simdjson::dom::element_type;

constexpr int maximumChildDepth = 64;

[[noreturn]] void refuse(const std::string& why) { throw TokenJSONError("Token JSON: " + why); }

enum class Field { other, type, text, start, checked, children };

Field fieldOf(std::string_view key)
{
    if (key == "type")
        return Field::type;
    if (key == "tag" || key == "content" || key == "info" || key == "href" || key == "src" || key == "title" || key == "id"
        || key == "align")
        return Field::text;
    if (key == "start")
        return Field::start;
    if (key == "checked")
        return Field::checked;
    if (key == "children")
        return Field::children;
    return Field::other;
}

// Whether a later field of the object repeats this key: then that one counts, as when the
// object is read into a map.
bool repeatedLater(simdjson::dom::object::iterator field, simdjson::dom::object::iterator end)
{
    const std::string_view key = field.key();
    for (++field; field != end; ++field) {
        if (field.key() == key)
            return true;
    }
    return false;
}

void checkToken(Element element, int depth)
{
    simdjson::dom::object object;
    if (element.get(object) != simdjson::SUCCESS)
        refuse("a token is not an object");
    bool typed = false;
    const auto end = object.end();
    for (auto field = object.begin(); field != end; ++field) {
        const Field kind = fieldOf(field.key());
        if (kind == Field::other || repeatedLater(field, end))
            continue;
        const Element value = field.value();
        const ElementType type = value.type();
        if (kind == Field::type) {
            if (type != ElementType::STRING)
                refuse("a token has no \"type\" string");
            typed = true;
            continue;
        }
        if (type == ElementType::NULL_VALUE)
            continue;
        switch (kind) {
        case Field::text:
            if (type != ElementType::STRING)
                refuse("\"" + std::string(field.key()) + "\" is not a string");
            break;
        case Field::start:
            if (type == ElementType::UINT64)
                refuse("\"start\" is out of range");
            if (type != ElementType::INT64)
                refuse("\"start\" is not an integer");
            break;
        case Field::checked:
            if (type != ElementType::BOOL)
                refuse("\"checked\" is not a boolean");
            break;
        case Field::children: {
            if (type != ElementType::ARRAY)
                refuse("\"children\" is not an array");
            if (depth >= maximumChildDepth)
                refuse("children nest too deeply");
            const simdjson::dom::array children = value.get_array().value_unsafe();
            for (Element child : children)
                checkToken(child, depth + 1);
            break;
        }
        case Field::other:
        case Field::type:
            break;
        }
    }
    if (!typed)
        refuse("a token has no \"type\" string");
}

bool endsWith(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// The text without one final line feed (a final CR LF is one character and stays).
std::string withoutFinalLineFeed(std::string_view text)
{
    if (text.ends_with('\n') && !text.ends_with("\r\n"))
        text.remove_suffix(1);
    return std::string(text);
}

// An optional sign and decimal digits within 64 bits, else nothing.
std::optional<std::int64_t> parseInteger(std::string_view text)
{
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text == "-")
        return std::nullopt;
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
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
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        length = std::min(length, text.size() - index);
        char32_t codePoint = lead;
        if (length > 1) {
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

Token::Token(simdjson::dom::object object) : m_object(object)
{
    m_type = field("type")->get_string().value_unsafe();
}

std::optional<Element> Token::field(std::string_view key) const
{
    std::optional<Element> found;
    for (const auto member : m_object) {
        if (member.key == key)
            found = member.value;
    }
    if (found && found->is_null())
        return std::nullopt;
    return found;
}

std::optional<std::string_view> Token::string(std::string_view key) const
{
    const auto value = field(key);
    if (!value)
        return std::nullopt;
    return value->get_string().value_unsafe();
}

std::optional<std::int64_t> Token::start() const
{
    const auto value = field("start");
    if (!value)
        return std::nullopt;
    return value->get_int64().value_unsafe();
}

std::optional<bool> Token::checked() const
{
    const auto value = field("checked");
    if (!value)
        return std::nullopt;
    return value->get_bool().value_unsafe();
}

std::optional<simdjson::dom::array> Token::children() const
{
    const auto value = field("children");
    if (!value)
        return std::nullopt;
    return value->get_array().value_unsafe();
}

TokenList::TokenList(std::span<const std::uint8_t> bytes)
{
    Element document;
    if (const auto error = m_parser.parse(bytes.data(), bytes.size()).get(document); error != simdjson::SUCCESS)
        refuse(simdjson::error_message(error));
    simdjson::dom::array array;
    if (document.get(array) != simdjson::SUCCESS)
        refuse("the top level is not an array");
    m_tokens.reserve(array.size());
    for (Element element : array) {
        checkToken(element, 0);
        m_tokens.emplace_back(element.get_object().value_unsafe());
    }
}

MarkdownDocument MarkdownDocument::fromTokenJSON(std::span<const std::uint8_t> json)
{
    const TokenList list(json);
    TokenParser parser(list.tokens());
    return MarkdownDocument { parser.parseBlocks(std::nullopt) };
}

MarkdownDocument MarkdownDocument::fromTokenJSON(std::string_view json)
{
    return fromTokenJSON(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
}

std::vector<Block> TokenParser::parseBlocks(const std::optional<std::string_view>& until)
{
    if (++m_depth > maximumDepth)
        refuse("containers nest too deeply");
    std::vector<Block> blocks;
    while (!atEnd()) {
        const Token& token = next();
        const std::string_view type = token.type();
        if (until && type == *until)
            break;
        if (type == "heading_open") {
            std::int64_t level = 1;
            if (const auto tag = token.tag()) {
                std::string_view rest = documentText::dropFirstCharacter(*tag);
                level = std::clamp<std::int64_t>(parseInteger(rest).value_or(1), 1, 6);
            }
            auto content = parseInlines("heading_close");
            blocks.push_back(Block::heading(level, std::string(token.id().value_or("")), std::move(content)));
        } else if (type == "paragraph_open") {
            auto content = parseInlines("paragraph_close");
            if (content.size() == 1 && content[0].as<MarkdownDocument::Image>())
                blocks.push_back(Block::image(std::move(*content[0].as<MarkdownDocument::Image>())));
            else
                blocks.push_back(Block::paragraph(std::move(content)));
        } else if (type == "bullet_list_open") {
            blocks.push_back(Block::list(parseList(false, 1, "bullet_list_close")));
        } else if (type == "ordered_list_open") {
            blocks.push_back(Block::list(parseList(true, token.start().value_or(1), "ordered_list_close")));
        } else if (type == "blockquote_open") {
            blocks.push_back(Block::quote(parseBlocks("blockquote_close")));
        } else if (type == "table_open") {
            blocks.push_back(Block::table(parseTable()));
        } else if (type == "fence") {
            auto language = firstWord(token.info().value_or(""));
            std::string text = withoutFinalLineFeed(token.content().value_or(""));
            if (language && documentText::lowercased(*language) == "mermaid")
                blocks.push_back(Block::mermaid(std::move(text)));
            else
                blocks.push_back(Block::code(language.value_or(""), std::move(text)));
        } else if (type == "code_block") {
            blocks.push_back(Block::code("", withoutFinalLineFeed(token.content().value_or(""))));
        } else if (type == "hr") {
            blocks.push_back(Block::rule());
        } else {
            parseOther(token, blocks);
        }
    }
    --m_depth;
    return blocks;
}

void TokenParser::parseOther(const Token& token, std::vector<Block>& blocks)
{
    const std::string_view type = token.type();
    if (endsWith(type, "_open")) {
        std::string closing = std::string(type.substr(0, type.size() - 5)) + "_close";
        for (Block& block : parseBlocks(closing))
            blocks.push_back(std::move(block));
    } else if (endsWith(type, "_close")) {
        return;
    } else if (const auto children = token.children()) {
        auto content = inlines(*children);
        if (!content.empty())
            blocks.push_back(Block::paragraph(std::move(content)));
    } else if (const auto content = token.content(); content && !content->empty()) {
        blocks.push_back(Block::paragraph({ Inline::text(withoutFinalLineFeed(*content)) }));
    }
}

std::vector<Inline> TokenParser::parseInlines(std::string_view until)
{
    std::vector<Inline> result;
    while (!atEnd()) {
        const Token& token = next();
        if (token.type() == until)
            break;
        if (const auto children = token.children())
            appendMerging(inlines(*children), result);
        else if (const auto content = token.content(); content && !content->empty())
            appendText(*content, result);
    }
    return result;
}

MarkdownDocument::List TokenParser::parseList(bool ordered, std::int64_t start, std::string_view until)
{
    MarkdownDocument::List list { ordered, start, {} };
    while (!atEnd()) {
        std::size_t position = m_index;
        const Token& token = next();
        if (token.type() == until)
            break;
        if (token.type() != "list_item_open")
            continue;
        std::optional<bool> checked;
        if (position + 2 < m_tokens.size() && m_tokens[position + 1].type() == "paragraph_open") {
            const auto children = m_tokens[position + 2].children();
            if (children && children->size() > 0) {
                const Token first(children->at(0).get_object().value_unsafe());
                if (first.type() == "ostrel_task")
                    checked = first.checked().value_or(false);
            }
        }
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
        const Token& token = next();
        const std::string_view type = token.type();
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
            if (inHead)
                alignments.push_back(MarkdownDocument::Table::alignmentFromRawValue(token.align().value_or("")).value_or(Alignment::none));
            row.push_back(parseInlines(type == "th_open" ? "th_close" : "td_close"));
        }
    }
    std::size_t columns = header.size();
    for (auto& bodyRow : rows)
        bodyRow.resize(columns);
    alignments.resize(columns, Alignment::none);
    return { std::move(alignments), std::move(header), std::move(rows) };
}

std::vector<Inline> TokenParser::inlines(simdjson::dom::array children)
{
    std::vector<Frame> stack;
    stack.push_back({ std::nullopt, "root", {} });
    for (const Element element : children) {
        const Token child(element.get_object().value_unsafe());
        const std::string_view type = child.type();
        std::vector<Inline>& target = stack.back().content;
        if (type == "text" || type == "html_inline") {
            appendText(child.content().value_or(""), target);
        } else if (type == "code_inline") {
            appendMerging(Inline::code(std::string(child.content().value_or(""))), target);
        } else if (type == "softbreak") {
            appendMerging(Inline::softBreak(), target);
        } else if (type == "hardbreak") {
            appendMerging(Inline::lineBreak(), target);
        } else if (type == "image") {
            const auto title = child.title();
            appendMerging(Inline::image({ std::string(child.src().value_or("")), std::string(child.content().value_or("")),
                              title ? std::optional<std::string>(*title) : std::nullopt }),
                target);
        } else if (type == "ostrel_task") {
            continue;
        } else if (endsWith(type, "_open")) {
            stack.push_back({ child, type.substr(0, type.size() - 5), {} });
        } else if (endsWith(type, "_close")) {
            if (stack.size() > 1 && stack.back().kind == type.substr(0, type.size() - 6)) {
                Frame frame = std::move(stack.back());
                stack.pop_back();
                appendMerging(closeFrame(frame), stack.back().content);
            }
        } else if (const auto content = child.content(); content && !content->empty()) {
            appendText(*content, target);
        }
    }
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
        const auto title = frame.token->title();
        return { Inline::link(std::string(frame.token->href().value_or("")),
            title ? std::optional<std::string>(*title) : std::nullopt, std::move(frame.content)) };
    }
    return std::move(frame.content);
}

void TokenParser::appendMerging(std::vector<Inline> additions, std::vector<Inline>& target)
{
    for (Inline& addition : additions)
        appendMerging(std::move(addition), target);
}

void TokenParser::appendMerging(Inline addition, std::vector<Inline>& target)
{
    if (const auto* text = addition.as<Inline::Text>()) {
        if (!target.empty()) {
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
