#include "TokenParserPrivate.h"

#include "UnicodePrivate.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace ostrel {

namespace {

using json = nlohmann::json;
using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;

constexpr int maximumChildDepth = 64;

[[noreturn]] void refuse(const std::string& why) { throw TokenJSONError("Token JSON: " + why); }

std::optional<std::string> optionalString(const json& object, const char* key)
{
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return std::nullopt;
    if (!found->is_string())
        refuse(std::string("\"") + key + "\" is not a string");
    return found->get<std::string>();
}

Token decodeToken(const json& object, int depth)
{
    if (!object.is_object())
        refuse("a token is not an object");
    auto type = object.find("type");
    if (type == object.end() || !type->is_string())
        refuse("a token has no \"type\" string");
    Token token;
    token.type = type->get<std::string>();
    token.tag = optionalString(object, "tag");
    token.content = optionalString(object, "content");
    token.info = optionalString(object, "info");
    token.href = optionalString(object, "href");
    token.src = optionalString(object, "src");
    token.title = optionalString(object, "title");
    token.id = optionalString(object, "id");
    token.align = optionalString(object, "align");
    if (auto start = object.find("start"); start != object.end() && !start->is_null()) {
        if (start->is_number_unsigned() && start->get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            refuse("\"start\" is out of range");
        if (!start->is_number_integer())
            refuse("\"start\" is not an integer");
        token.start = start->get<std::int64_t>();
    }
    if (auto checked = object.find("checked"); checked != object.end() && !checked->is_null()) {
        if (!checked->is_boolean())
            refuse("\"checked\" is not a boolean");
        token.checked = checked->get<bool>();
    }
    if (auto children = object.find("children"); children != object.end() && !children->is_null()) {
        if (!children->is_array())
            refuse("\"children\" is not an array");
        if (depth >= maximumChildDepth)
            refuse("children nest too deeply");
        std::vector<Token> decoded;
        decoded.reserve(children->size());
        for (const json& child : *children)
            decoded.push_back(decodeToken(child, depth + 1));
        token.children = std::move(decoded);
    }
    return token;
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

std::vector<Token> decodeTokens(std::span<const std::uint8_t> bytes)
{
    json document;
    try {
        document = json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& error) {
        refuse(error.what());
    }
    if (!document.is_array())
        refuse("the top level is not an array");
    std::vector<Token> tokens;
    tokens.reserve(document.size());
    for (const json& element : document)
        tokens.push_back(decodeToken(element, 0));
    return tokens;
}

MarkdownDocument MarkdownDocument::fromTokenJSON(std::span<const std::uint8_t> json)
{
    std::vector<Token> tokens = decodeTokens(json);
    TokenParser parser(tokens);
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
        if (until && token.type == *until)
            break;
        const std::string& type = token.type;
        if (type == "heading_open") {
            std::int64_t level = 1;
            if (token.tag) {
                std::string_view rest = documentText::dropFirstCharacter(*token.tag);
                level = std::clamp<std::int64_t>(parseInteger(rest).value_or(1), 1, 6);
            }
            auto content = parseInlines("heading_close");
            blocks.push_back(Block::heading(level, token.id.value_or(""), std::move(content)));
        } else if (type == "paragraph_open") {
            auto content = parseInlines("paragraph_close");
            if (content.size() == 1 && content[0].as<MarkdownDocument::Image>())
                blocks.push_back(Block::image(*content[0].as<MarkdownDocument::Image>()));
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
    --m_depth;
    return blocks;
}

void TokenParser::parseOther(const Token& token, std::vector<Block>& blocks)
{
    const std::string& type = token.type;
    if (endsWith(type, "_open")) {
        std::string closing = type.substr(0, type.size() - 5) + "_close";
        for (Block& block : parseBlocks(closing))
            blocks.push_back(std::move(block));
    } else if (endsWith(type, "_close")) {
        return;
    } else if (token.children) {
        auto content = inlines(*token.children);
        if (!content.empty())
            blocks.push_back(Block::paragraph(std::move(content)));
    } else if (token.content && !token.content->empty()) {
        blocks.push_back(Block::paragraph({ Inline::text(withoutFinalLineFeed(*token.content)) }));
    }
}

std::vector<Inline> TokenParser::parseInlines(std::string_view until)
{
    std::vector<Inline> result;
    while (!atEnd()) {
        const Token& token = next();
        if (token.type == until)
            break;
        if (token.children)
            appendMerging(inlines(*token.children), result);
        else if (token.content && !token.content->empty())
            appendMerging(Inline::text(*token.content), result);
    }
    return result;
}

MarkdownDocument::List TokenParser::parseList(bool ordered, std::int64_t start, std::string_view until)
{
    MarkdownDocument::List list { ordered, start, {} };
    while (!atEnd()) {
        std::size_t position = m_index;
        const Token& token = next();
        if (token.type == until)
            break;
        if (token.type != "list_item_open")
            continue;
        std::optional<bool> checked;
        if (position + 2 < m_tokens.size() && m_tokens[position + 1].type == "paragraph_open") {
            const Token& inlineToken = m_tokens[position + 2];
            if (inlineToken.children && !inlineToken.children->empty() && inlineToken.children->front().type == "ostrel_task")
                checked = inlineToken.children->front().checked.value_or(false);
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
        const std::string& type = token.type;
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
                alignments.push_back(MarkdownDocument::Table::alignmentFromRawValue(token.align.value_or("")).value_or(Alignment::none));
            row.push_back(parseInlines(type.substr(0, 2) + "_close"));
        }
    }
    std::size_t columns = header.size();
    for (auto& bodyRow : rows)
        bodyRow.resize(columns);
    alignments.resize(columns, Alignment::none);
    return { std::move(alignments), std::move(header), std::move(rows) };
}

std::vector<Inline> TokenParser::inlines(const std::vector<Token>& children)
{
    std::vector<Frame> stack;
    stack.push_back({ nullptr, "root", {} });
    for (const Token& child : children) {
        const std::string& type = child.type;
        std::vector<Inline>& target = stack.back().content;
        if (type == "text" || type == "html_inline") {
            appendMerging(Inline::text(child.content.value_or("")), target);
        } else if (type == "code_inline") {
            appendMerging(Inline::code(child.content.value_or("")), target);
        } else if (type == "softbreak") {
            appendMerging(Inline::softBreak(), target);
        } else if (type == "hardbreak") {
            appendMerging(Inline::lineBreak(), target);
        } else if (type == "image") {
            appendMerging(Inline::image({ child.src.value_or(""), child.content.value_or(""), child.title }), target);
        } else if (type == "ostrel_task") {
            continue;
        } else if (endsWith(type, "_open")) {
            stack.push_back({ &child, type.substr(0, type.size() - 5), {} });
        } else if (endsWith(type, "_close")) {
            if (stack.size() > 1 && stack.back().kind == std::string_view(type).substr(0, type.size() - 6)) {
                Frame frame = std::move(stack.back());
                stack.pop_back();
                appendMerging(closeFrame(frame), stack.back().content);
            }
        } else if (child.content && !child.content->empty()) {
            appendMerging(Inline::text(*child.content), target);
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
    if (frame.kind == "link")
        return { Inline::link(frame.token->href.value_or(""), frame.token->title, std::move(frame.content)) };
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

}
