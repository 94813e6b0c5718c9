#pragma once

#include "TokenReaderPrivate.h"

#include <DocumentKit/MarkdownDocument.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Turns the flat token stream into blocks in one pass: every token is read once, and only a
// few ahead of the one at hand are held.
class TokenParser {
public:
    explicit TokenParser(TokenReader& reader) : m_reader(reader) { }

    // Nesting deeper than this is refused (TokenJSONError); the renderer nests far less.
    static constexpr int maximumDepth = 400;

    std::vector<MarkdownDocument::Block> parseBlocks(const std::optional<std::string_view>& until);

private:
    using Block = MarkdownDocument::Block;
    using Inline = MarkdownDocument::Inline;

    struct Frame {
        const Token* token = nullptr;
        std::string_view kind;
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
    static void appendText(std::string_view text, std::vector<Inline>& target);

    bool atEnd();
    Token next();
    // The token `offset` places after the next one, if there is one.
    const Token* ahead(std::size_t offset);

    TokenReader& m_reader;
    std::deque<Token> m_ahead;
    int m_depth = 0;
};

}
