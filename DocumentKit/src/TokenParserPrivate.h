#pragma once

#include <DocumentKit/MarkdownDocument.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// One token of the renderer's JSON: markdown-it's token with its attributes lifted into fields.
struct Token {
    std::string type;
    std::optional<std::string> tag;
    std::optional<std::string> content;
    std::optional<std::string> info;
    std::optional<std::string> href;
    std::optional<std::string> src;
    std::optional<std::string> title;
    std::optional<std::string> id;
    std::optional<std::int64_t> start;
    std::optional<std::string> align;
    std::optional<bool> checked;
    std::optional<std::vector<Token>> children;
    bool operator==(const Token&) const = default;
};

// Decodes the token array; throws TokenJSONError.
std::vector<Token> decodeTokens(std::span<const std::uint8_t> json);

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
        const Token* token = nullptr;
        std::string kind;
        std::vector<Inline> content;
    };

    std::vector<Inline> parseInlines(std::string_view until);
    MarkdownDocument::List parseList(bool ordered, std::int64_t start, std::string_view until);
    MarkdownDocument::Table parseTable();
    void parseOther(const Token& token, std::vector<Block>& blocks);
    static std::vector<Inline> inlines(const std::vector<Token>& children);
    static std::vector<Inline> closeFrame(Frame& frame);
    static void appendMerging(std::vector<Inline> additions, std::vector<Inline>& target);
    static void appendMerging(Inline addition, std::vector<Inline>& target);

    bool atEnd() const { return m_index >= m_tokens.size(); }
    const Token& next() { return m_tokens[m_index++]; }

    const std::vector<Token>& m_tokens;
    std::size_t m_index = 0;
    int m_depth = 0;
};

}
