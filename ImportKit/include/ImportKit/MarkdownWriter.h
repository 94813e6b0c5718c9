#pragma once

#include <DocumentKit/MarkdownDocument.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Writes a markdown document model as markdown text: blocks joined by one blank line, literal
// text escaped so that it cannot start markup, line feeds only. Every operation is a pure
// function and never fails.
class MarkdownWriter {
public:
    using Document = MarkdownDocument;
    using Block = MarkdownDocument::Block;
    using Inline = MarkdownDocument::Inline;

    MarkdownWriter() = delete;

    // The document's text, ending in one line feed; empty when nothing is written.
    static std::string markdown(const Document& document);

    // Blocks.
    static std::string blocks(const std::vector<Block>& blocks, std::string_view separator);
    static std::string block(const Block& block, bool alternate);
    static std::string list(const Document::List& list, bool alternate);
    static std::string table(const Document::Table& table);
    static std::string row(const std::vector<std::vector<Inline>>& cells, std::size_t columns);
    static std::string fenced(std::string_view code, std::string_view info);
    static std::string trimmed(std::string_view text);
    static std::string escapeClosingHashes(std::string_view text);
    static std::string indent(std::string_view body, std::string_view marker);

    // Inline content.
    static std::string inlines(const std::vector<Inline>& inlines, bool singleLine, bool inTable, int emphasisDepth,
        int strongDepth);
    static std::string image(const Document::Image& image);
    static bool containsBreak(const std::vector<Inline>& inlines);
    static std::string escape(std::string_view text, bool atLineStart);
    static std::string escapeUnderscores(std::string_view text);
    static std::string wrap(std::string_view content, std::string_view marker);
    static std::string destination(std::string_view destination);
    static std::string trimTrailingBlanks(std::string_view text);
    static std::vector<Inline> mergeAdjacent(const std::vector<Inline>& inlines);
};

// The visible text of inline content: texts, code, alternative texts, note numbers, and a
// space for every break.
std::string inlineText(const std::vector<MarkdownDocument::Inline>& inlines);

}
