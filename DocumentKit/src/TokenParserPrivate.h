#pragma once

#include <DocumentKit/MarkdownDocument.h>

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One token of the renderer's JSON (markdown-it's token with its attributes lifted into fields),
// read in place from the parsed JSON. Only valid while the TokenList it came from lives, and only
// for tokens that list has checked.
class Token {
public:
    explicit Token(simdjson::dom::object object);

    std::string_view type() const { return m_type; }
    std::optional<std::string_view> tag() const { return string("tag"); }
    std::optional<std::string_view> content() const { return string("content"); }
    std::optional<std::string_view> info() const { return string("info"); }
    std::optional<std::string_view> href() const { return string("href"); }
    std::optional<std::string_view> src() const { return string("src"); }
    std::optional<std::string_view> title() const { return string("title"); }
    std::optional<std::string_view> id() const { return string("id"); }
    std::optional<std::string_view> align() const { return string("align"); }
    std::optional<std::int64_t> start() const;
    std::optional<bool> checked() const;
    // The inline children, in order; empty when the token has none.
    std::optional<simdjson::dom::array> children() const;

    // The value of `key` unless it is missing or null (the last one when a key repeats).
    std::optional<simdjson::dom::element> field(std::string_view key) const;

private:
    std::optional<std::string_view> string(std::string_view key) const;

    simdjson::dom::object m_object;
    std::string_view m_type;
};

// The token array, parsed and checked: every token is an object with a "type" string and its
// known fields of the agreed JSON types.
class TokenList {
public:
    // Throws TokenJSONError.
    explicit TokenList(std::span<const std::uint8_t> json);

    const std::vector<Token>& tokens() const { return m_tokens; }

private:
    simdjson::dom::parser m_parser;
    std::vector<Token> m_tokens;
};

// Turns the flat token stream into blocks in one pass: every token is consumed once.
class TokenParser {
public:
    explicit TokenParser(const std::vector<Token>& tokens) : m_tokens(tokens) { }

    // Nesting deeper than this is refused (TokenJSONError); the renderer nests far less.
    static constexpr int maximumDepth = 400;

    std::vector<MarkdownDocument::Block> parseBlocks(const std::optional<std::string_view>& until);

private:
    using Block = MarkdownDocument::Block;
    using Inline = MarkdownDocument::Inline;

    struct Frame {
        std::optional<Token> token;
        std::string_view kind;
        std::vector<Inline> content;
    };

    std::vector<Inline> parseInlines(std::string_view until);
    MarkdownDocument::List parseList(bool ordered, std::int64_t start, std::string_view until);
    MarkdownDocument::Table parseTable();
    void parseOther(const Token& token, std::vector<Block>& blocks);
    static std::vector<Inline> inlines(simdjson::dom::array children);
    static std::vector<Inline> closeFrame(Frame& frame);
    static void appendMerging(std::vector<Inline> additions, std::vector<Inline>& target);
    static void appendMerging(Inline addition, std::vector<Inline>& target);
    static void appendText(std::string_view text, std::vector<Inline>& target);

    bool atEnd() const { return m_index >= m_tokens.size(); }
    const Token& next() { return m_tokens[m_index++]; }

    const std::vector<Token>& m_tokens;
    std::size_t m_index = 0;
    int m_depth = 0;
};

}
