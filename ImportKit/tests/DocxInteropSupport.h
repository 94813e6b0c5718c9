#pragma once

// What the Word reader's interop tests share: their peer programs, an outline of a document
// as pandoc reads it and as we read it, and the markdown we write read back by the renderer.

#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::testing {

using Block = MarkdownDocument::Block;
using Inline = MarkdownDocument::Inline;

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), {});
}

inline bool available(const std::string& program)
{
    TemporaryFolder folder;
    return runProgram(folder.path(), { "sh", "-c", "command -v \"$0\"", program }).status == 0;
}

// What a reader of the document sees: heading levels and texts, the number of tables, link
// targets, picture alt texts, the number of notes and the texts of the paragraphs outside
// tables (list items and quotes included). Notes add nothing to a paragraph's text.
struct Outline {
    std::vector<std::string> headings;
    int tables = 0;
    std::vector<std::string> links;
    std::vector<std::string> pictures;
    int notes = 0;
    std::vector<std::string> paragraphs;
};

namespace detail {

inline std::string pandocText(const nlohmann::json& inlines, Outline* outline)
{
    std::string text;
    for (const auto& item : inlines) {
        std::string type = item["t"];
        if (type == "Str")
            text += item["c"].get<std::string>();
        else if (type == "Space" || type == "SoftBreak" || type == "LineBreak")
            text += " ";
        else if (type == "Emph" || type == "Strong" || type == "Strikeout" || type == "Superscript" || type == "Subscript"
            || type == "Underline" || type == "SmallCaps")
            text += pandocText(item["c"], outline);
        else if (type == "Span")
            text += pandocText(item["c"][1], outline);
        else if (type == "Link") {
            if (outline)
                outline->links.push_back(item["c"][2][0]);
            text += pandocText(item["c"][1], outline);
        } else if (type == "Image") {
            std::string alt = pandocText(item["c"][1], nullptr);
            if (outline)
                outline->pictures.push_back(alt);
            text += alt;
        } else if (type == "Code")
            text += item["c"][1].get<std::string>();
        else if (type == "Note" && outline)
            ++outline->notes;
    }
    return text;
}

inline void pandocBlocks(const nlohmann::json& blocks, Outline& outline)
{
    for (const auto& block : blocks) {
        std::string type = block["t"];
        if (type == "Header") {
            outline.headings.push_back(std::to_string(block["c"][0].get<int>()) + " " + pandocText(block["c"][2], &outline));
        } else if (type == "Para" || type == "Plain") {
            std::string text = pandocText(block["c"], &outline);
            if (!text.empty())
                outline.paragraphs.push_back(text);
        } else if (type == "Table") {
            ++outline.tables;
        } else if (type == "BulletList") {
            for (const auto& item : block["c"])
                pandocBlocks(item, outline);
        } else if (type == "OrderedList") {
            for (const auto& item : block["c"][1])
                pandocBlocks(item, outline);
        } else if (type == "BlockQuote" || type == "Div") {
            pandocBlocks(type == "Div" ? block["c"][1] : block["c"], outline);
        }
    }
}

inline std::string ourText(const std::vector<Inline>& inlines, Outline& outline)
{
    std::string text;
    for (const Inline& item : inlines) {
        if (auto* value = item.as<Inline::Text>())
            text += value->text;
        else if (auto* code = item.as<Inline::Code>())
            text += code->text;
        else if (item.as<Inline::LineBreak>() || item.as<Inline::SoftBreak>())
            text += " ";
        else if (item.as<Inline::NoteReference>())
            ++outline.notes;
        else if (auto* image = item.as<MarkdownDocument::Image>()) {
            outline.pictures.push_back(image->alt);
            text += image->alt;
        } else if (auto* link = item.as<Inline::Link>()) {
            outline.links.push_back(link->href);
            text += ourText(link->content, outline);
        } else {
            item.visit(
                [&](const auto& value) {
                    if constexpr (requires { value.content; })
                        text += ourText(value.content, outline);
                });
        }
    }
    return text;
}

inline void ourBlocks(const std::vector<Block>& blocks, Outline& outline)
{
    for (const Block& block : blocks) {
        if (auto* heading = block.as<Block::Heading>()) {
            outline.headings.push_back(std::to_string(heading->level) + " " + ourText(heading->content, outline));
        } else if (auto* paragraph = block.as<Block::Paragraph>()) {
            std::string text = ourText(paragraph->content, outline);
            if (!text.empty())
                outline.paragraphs.push_back(text);
        } else if (auto* image = block.as<MarkdownDocument::Image>()) {
            outline.pictures.push_back(image->alt);
            outline.paragraphs.push_back(image->alt);
        } else if (block.as<MarkdownDocument::Table>() || block.as<Block::Html>()) {
            ++outline.tables;
        } else if (auto* list = block.as<MarkdownDocument::List>()) {
            for (const auto& item : list->items)
                ourBlocks(item.blocks, outline);
        } else if (auto* quote = block.as<Block::Quote>()) {
            ourBlocks(quote->blocks, outline);
        }
    }
}

// Blanks at the edges of strong, emphasised or struck text, which the writer puts outside the
// markers.
inline std::string takeEdgeBlanks(std::vector<Inline>& content, bool front)
{
    if (content.empty())
        return {};
    auto* text = (front ? content.front() : content.back()).as<Inline::Text>();
    if (!text)
        return {};
    std::string& value = text->text;
    std::size_t keep = front ? value.find_first_not_of(" \t") : value.find_last_not_of(" \t");
    std::string taken;
    if (keep == std::string::npos) {
        taken = value;
        value.clear();
    } else if (front) {
        taken = value.substr(0, keep);
        value.erase(0, keep);
    } else {
        taken = value.substr(keep + 1);
        value.erase(keep + 1);
    }
    return taken;
}

// Also puts strong text that holds only emphasis inside that emphasis: both are written
// "***text***", which markdown reads as emphasis around strong.
inline void joinTexts(std::vector<Inline>& inlines)
{
    std::vector<Inline> joined;
    auto append = [&](Inline item) {
        auto* text = item.as<Inline::Text>();
        if (text && text->text.empty())
            return;
        auto* previous = joined.empty() ? nullptr : joined.back().as<Inline::Text>();
        if (text && previous)
            previous->text += text->text;
        else
            joined.push_back(std::move(item));
    };
    for (Inline& item : inlines) {
        if (auto* strong = item.as<Inline::Strong>(); strong && strong->content.size() == 1) {
            if (auto* inner = strong->content.front().as<Inline::Emphasis>())
                item = Inline::emphasis({ Inline::strong(std::move(inner->content)) });
        }
        item.visit(
            [](auto& value) {
                if constexpr (requires { value.content; })
                    joinTexts(value.content);
            });
        std::string before, after;
        item.visit(
            [&](auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, Inline::Strong> || std::is_same_v<Case, Inline::Emphasis>
                    || std::is_same_v<Case, Inline::Strikethrough>) {
                    before = takeEdgeBlanks(value.content, true);
                    after = takeEdgeBlanks(value.content, false);
                    joinTexts(value.content);
                }
            });
        append(Inline::text(before));
        append(std::move(item));
        append(Inline::text(after));
    }
    inlines = std::move(joined);
}

// A link target as markdown-it gives it: what is not allowed in a URL percent-encoded as UTF-8,
// escapes already there kept.
inline std::string encodedTarget(const std::string& target)
{
    static const std::string kept = ";/?:@&=+$,-_.!~*'()#";
    std::string out;
    for (std::size_t i = 0; i < target.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(target[i]);
        bool escape = c == '%' && i + 2 < target.size() && std::isxdigit(static_cast<unsigned char>(target[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(target[i + 2]));
        if (std::isalnum(c) && c < 0x80)
            out += char(c);
        else if (escape || kept.find(char(c)) != std::string::npos)
            out += char(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}

// pandoc's reading of a document (its JSON), outside the notes' bodies.
inline Outline pandocOutline(const nlohmann::json& document)
{
    Outline outline;
    detail::pandocBlocks(document["blocks"], outline);
    return outline;
}

// Our reading, outside the notes block.
inline Outline ourOutline(const MarkdownDocument& document)
{
    Outline outline;
    detail::ourBlocks(document.blocks, outline);
    return outline;
}

// What the two readings of one markdown text may differ in without the text changing: heading
// anchors (the renderer makes its own), the start number of bulleted lists, where neighbouring
// texts are split (an unresolved internal link leaves its text beside the paragraph's), and
// which of strong and emphasis is outside when one holds only the other.
inline void normalise(std::vector<Block>& blocks)
{
    for (Block& block : blocks) {
        if (auto* heading = std::get_if<Block::Heading>(&block.value)) {
            heading->id.clear();
            detail::joinTexts(heading->content);
        } else if (auto* paragraph = std::get_if<Block::Paragraph>(&block.value)) {
            detail::joinTexts(paragraph->content);
        } else if (auto* list = std::get_if<MarkdownDocument::List>(&block.value)) {
            if (!list->ordered)
                list->start = 1;
            for (auto& item : list->items)
                normalise(item.blocks);
        } else if (auto* quote = std::get_if<Block::Quote>(&block.value)) {
            normalise(quote->blocks);
        } else if (auto* table = std::get_if<MarkdownDocument::Table>(&block.value)) {
            for (auto& cell : table->header)
                detail::joinTexts(cell);
            for (auto& row : table->rows)
                for (auto& cell : row)
                    detail::joinTexts(cell);
        }
    }
}

namespace detail {

inline std::vector<Inline> asWritten(std::vector<Inline> inlines, bool inTable = false)
{
    std::vector<Inline> result;
    for (Inline& item : inlines) {
        if (auto* link = item.as<Inline::Link>())
            link->href = encodedTarget(link->href);
        if (auto* image = item.as<MarkdownDocument::Image>())
            image->src = encodedTarget(image->src);
        if (inTable && item.as<Inline::LineBreak>()) {
            result.push_back(Inline::text("<br>"));
        } else if (auto* note = item.as<Inline::NoteReference>()) {
            result.push_back(Inline::text("<sup>" + std::to_string(note->number) + "</sup>"));
        } else if (auto* raised = item.as<Inline::Superscript>()) {
            result.push_back(Inline::text("<sup>"));
            for (Inline& inner : asWritten(std::move(raised->content), inTable))
                result.push_back(std::move(inner));
            result.push_back(Inline::text("</sup>"));
        } else if (auto* lowered = item.as<Inline::Subscript>()) {
            result.push_back(Inline::text("<sub>"));
            for (Inline& inner : asWritten(std::move(lowered->content), inTable))
                result.push_back(std::move(inner));
            result.push_back(Inline::text("</sub>"));
        } else {
            item.visit(
                [&](auto& value) {
                    if constexpr (requires { value.content; })
                        value.content = asWritten(std::move(value.content), inTable);
                });
            result.push_back(std::move(item));
        }
    }
    return result;
}

}

// The form in which markdown can hold what only the Word reader makes: a note reference is
// written as its number raised in HTML and read back as that literal markup, as are raised and
// lowered text, and so is a line break in a table cell; the notes block is written as a rule
// and a numbered list from 1, and read back as those two blocks; an HTML block (a table with
// merged cells) reads back as a paragraph of its markup; link targets and picture sources come
// back percent-encoded.
inline std::vector<Block> asReadBack(std::vector<Block> blocks)
{
    std::vector<Block> result;
    for (Block& block : blocks) {
        if (block.as<Block::Html>()) {
            std::string markup = MarkdownWriter::block(block, false);
            if (!markup.empty())
                result.push_back(Block::paragraph({ Inline::text(markup) }));
            continue;
        }
        if (auto* notes = std::get_if<Block::Notes>(&block.value)) {
            if (notes->bodies.empty())
                continue;
            MarkdownDocument::List list { true, 1, {} };
            for (auto& body : notes->bodies)
                list.items.push_back({ std::nullopt, asReadBack(std::move(body)) });
            result.push_back(Block::rule());
            result.push_back(Block::list(std::move(list)));
            continue;
        }
        std::visit(
            [](auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, Block::Heading> || std::is_same_v<Case, Block::Paragraph>)
                    value.content = detail::asWritten(std::move(value.content));
                else if constexpr (std::is_same_v<Case, MarkdownDocument::Image>)
                    value.src = detail::encodedTarget(value.src);
                else if constexpr (std::is_same_v<Case, Block::Quote>)
                    value.blocks = asReadBack(std::move(value.blocks));
                else if constexpr (std::is_same_v<Case, MarkdownDocument::List>) {
                    for (auto& item : value.items)
                        item.blocks = asReadBack(std::move(item.blocks));
                } else if constexpr (std::is_same_v<Case, MarkdownDocument::Table>) {
                    for (auto& cell : value.header)
                        cell = detail::asWritten(std::move(cell), true);
                    for (auto& row : value.rows)
                        for (auto& cell : row)
                            cell = detail::asWritten(std::move(cell), true);
                }
            },
            block.value);
        result.push_back(std::move(block));
    }
    return result;
}

// The renderer's script and markdown-it, which reading back needs; empty when both are there.
inline std::string missingRenderer()
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    if (!source)
        return "OSTREL_SOURCE_DIR";
    for (const char* needed : { "RenderKit/Web/ostrel-render.js", "node_modules/markdown-it/dist/browser/markdown-it.umd.min.js" }) {
        if (!std::filesystem::exists(std::filesystem::path(source) / needed))
            return needed;
    }
    if (!available("node"))
        return "node";
    return {};
}

// Each markdown text read back through the renderer's tokens.
inline std::vector<MarkdownDocument> readBack(const std::vector<std::string>& markdown)
{
    std::filesystem::path root(std::getenv("OSTREL_SOURCE_DIR"));
    TemporaryFolder folder;
    std::ofstream(folder / "inputs.json") << nlohmann::json(markdown).dump();
    auto result = runProgram(folder.path(),
        { "node", (root / "ImportKit/tests/oracle/tokens.js").string(), root.string(), "tokens", "inputs.json", "tokens.json" });
    EXPECT_EQ(result.status, 0) << result.errors;
    std::vector<MarkdownDocument> documents;
    if (result.status != 0)
        return documents;
    for (const auto& tokens : nlohmann::json::parse(std::ifstream(folder / "tokens.json")))
        documents.push_back(MarkdownDocument::fromTokenJSON(tokens.get<std::string>()));
    return documents;
}

// The structure of inlines, for failure messages: cases by name, texts quoted.
inline std::string describe(const std::vector<Inline>& inlines)
{
    std::string out;
    for (const Inline& item : inlines) {
        if (!out.empty())
            out += " ";
        item.visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, Inline::Text> || std::is_same_v<Case, Inline::Code>)
                    out += (std::is_same_v<Case, Inline::Text> ? "text\"" : "code\"") + value.text + "\"";
                else if constexpr (std::is_same_v<Case, Inline::Link>)
                    out += "link<" + value.href + ">(" + describe(value.content) + ")";
                else if constexpr (std::is_same_v<Case, MarkdownDocument::Image>)
                    out += "image<" + value.src + ">";
                else if constexpr (std::is_same_v<Case, Inline::NoteReference>)
                    out += "note" + std::to_string(value.number);
                else if constexpr (std::is_same_v<Case, Inline::LineBreak>)
                    out += "break";
                else if constexpr (std::is_same_v<Case, Inline::SoftBreak>)
                    out += "soft";
                else
                    out += std::string(std::is_same_v<Case, Inline::Strong> ? "strong" : std::is_same_v<Case, Inline::Emphasis> ? "em"
                            : std::is_same_v<Case, Inline::Strikethrough> ? "strike" : std::is_same_v<Case, Inline::Superscript> ? "sup" : "sub")
                        + "(" + describe(value.content) + ")";
            });
    }
    return out;
}

inline std::string describe(const Block& block)
{
    if (auto* heading = block.as<Block::Heading>())
        return "heading" + std::to_string(heading->level) + "(" + describe(heading->content) + ")";
    if (auto* paragraph = block.as<Block::Paragraph>())
        return "paragraph(" + describe(paragraph->content) + ")";
    if (auto* table = block.as<MarkdownDocument::Table>()) {
        std::string out = "table(";
        for (const auto& cell : table->header)
            out += "[" + describe(cell) + "]";
        for (const auto& row : table->rows) {
            out += " /";
            for (const auto& cell : row)
                out += "[" + describe(cell) + "]";
        }
        return out + ")";
    }
    return MarkdownWriter::block(block, false);
}

// The markdown written for an imported document reads back block for block to the same
// document, in the form markdown holds it (asReadBack).
inline void expectReadsBack(const MarkdownDocument& imported)
{
    std::string markdown = MarkdownWriter::markdown(imported);
    auto documents = readBack({ markdown });
    ASSERT_EQ(documents.size(), 1u);
    std::vector<Block> back = std::move(documents.front().blocks);
    std::vector<Block> expected = asReadBack(imported.blocks);
    normalise(back);
    normalise(expected);
    ASSERT_EQ(back.size(), expected.size()) << markdown;
    for (std::size_t i = 0; i < back.size(); ++i) {
        EXPECT_TRUE(back[i] == expected[i]) << "block " << i << "\n--- imported\n" << describe(expected[i]) << "\n--- read back\n"
                                            << describe(back[i]);
    }
}

}
