#pragma once

#include <DocumentKit/Boxed.h>
#include <DocumentKit/Bytes.h>
#include <DocumentKit/DocumentKitError.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel {

// The value model of a markdown document shared by Word export and import. Copying a document
// copies the whole tree. Texts compare under canonical equivalence (NFC), without changing
// what is stored.
struct MarkdownDocument {
    struct Block;
    struct Inline;

    struct Image {
        std::string src;
        std::string alt;
        std::optional<std::string> title;
        bool operator==(const Image&) const;
    };

    struct Inline {
        struct Text { std::string text; };
        struct Code { std::string text; };
        struct Strong { std::vector<Inline> content; };
        struct Emphasis { std::vector<Inline> content; };
        struct Strikethrough { std::vector<Inline> content; };
        struct Link {
            std::string href;
            std::optional<std::string> title;
            std::vector<Inline> content;
        };
        struct Superscript { std::vector<Inline> content; };
        struct Subscript { std::vector<Inline> content; };
        struct NoteReference { std::int64_t number = 0; };
        struct LineBreak { };
        struct SoftBreak { };

        // Links and images are boxed so that an inline takes 40 bytes, not 112.
        using Value = std::variant<Text, Code, Strong, Emphasis, Strikethrough, Boxed<Link>, Boxed<Image>, Superscript,
            Subscript, NoteReference, LineBreak, SoftBreak>;
        Value storage;

        static Inline text(std::string text) { return { Text { std::move(text) } }; }
        static Inline code(std::string text) { return { Code { std::move(text) } }; }
        static Inline strong(std::vector<Inline> content) { return { Strong { std::move(content) } }; }
        static Inline emphasis(std::vector<Inline> content) { return { Emphasis { std::move(content) } }; }
        static Inline strikethrough(std::vector<Inline> content) { return { Strikethrough { std::move(content) } }; }
        static Inline link(std::string href, std::optional<std::string> title, std::vector<Inline> content)
        {
            return { Link { std::move(href), std::move(title), std::move(content) } };
        }
        static Inline image(Image image) { return { std::move(image) }; }
        static Inline superscript(std::vector<Inline> content) { return { Superscript { std::move(content) } }; }
        static Inline subscript(std::vector<Inline> content) { return { Subscript { std::move(content) } }; }
        static Inline noteReference(std::int64_t number) { return { NoteReference { number } }; }
        static Inline lineBreak() { return { LineBreak {} }; }
        static Inline softBreak() { return { SoftBreak {} }; }

        template<typename Case> const Case* as() const { return const_cast<Inline*>(this)->as<Case>(); }
        template<typename Case> Case* as()
        {
            if constexpr (std::is_same_v<Case, Link> || std::is_same_v<Case, Image>) {
                auto* boxed = std::get_if<Boxed<Case>>(&storage);
                return boxed ? &boxed->get() : nullptr;
            } else {
                return std::get_if<Case>(&storage);
            }
        }
        // Calls `visitor` with the case held (a Link or an Image, never its box).
        template<typename Visitor> decltype(auto) visit(Visitor&& visitor) const
        {
            return std::visit([&](const auto& value) -> decltype(auto) { return visitor(unboxed(value)); }, storage);
        }
        template<typename Visitor> decltype(auto) visit(Visitor&& visitor)
        {
            return std::visit([&](auto& value) -> decltype(auto) { return visitor(unboxed(value)); }, storage);
        }
        bool operator==(const Inline&) const;

    private:
        template<typename Case> static Case& unboxed(Case& value) { return value; }
        template<typename Case> static const Case& unboxed(const Case& value) { return value; }
        template<typename Case> static Case& unboxed(Boxed<Case>& value) { return value.get(); }
        template<typename Case> static const Case& unboxed(const Boxed<Case>& value) { return value.get(); }
    };

    struct ListItem {
        std::optional<bool> checked; // present only on task items
        std::vector<Block> blocks;
        bool operator==(const ListItem&) const;
    };

    struct List {
        bool ordered = false;
        std::int64_t start = 1;
        std::vector<ListItem> items;
        bool operator==(const List&) const;
    };

    struct Table {
        enum class Alignment { none, left, center, right };
        static std::string_view rawValue(Alignment alignment);
        static std::optional<Alignment> alignmentFromRawValue(std::string_view raw);

        std::vector<Alignment> alignments;
        std::vector<std::vector<Inline>> header;
        std::vector<std::vector<std::vector<Inline>>> rows;
        bool operator==(const Table&) const;
    };

    struct Block {
        struct Heading {
            std::int64_t level = 1;
            std::string id;
            std::vector<Inline> content;
        };
        struct Paragraph { std::vector<Inline> content; };
        struct Code {
            std::string language;
            std::string text;
        };
        struct Mermaid { std::string source; };
        struct Quote { std::vector<Block> blocks; };
        struct Html { std::string text; };
        struct Notes { std::vector<std::vector<Block>> bodies; };
        struct Rule { };

        using Value = std::variant<Heading, Paragraph, List, Table, Code, Mermaid, Quote, Image, Html, Notes, Rule>;
        Value value;

        static Block heading(std::int64_t level, std::string id, std::vector<Inline> content)
        {
            return { Heading { level, std::move(id), std::move(content) } };
        }
        static Block paragraph(std::vector<Inline> content) { return { Paragraph { std::move(content) } }; }
        static Block list(List list) { return { std::move(list) }; }
        static Block table(Table table) { return { std::move(table) }; }
        static Block code(std::string language, std::string text) { return { Code { std::move(language), std::move(text) } }; }
        static Block mermaid(std::string source) { return { Mermaid { std::move(source) } }; }
        static Block quote(std::vector<Block> blocks) { return { Quote { std::move(blocks) } }; }
        static Block image(Image image) { return { std::move(image) }; }
        static Block html(std::string text) { return { Html { std::move(text) } }; }
        static Block notes(std::vector<std::vector<Block>> bodies) { return { Notes { std::move(bodies) } }; }
        static Block rule() { return { Rule {} }; }

        template<typename Case> const Case* as() const { return std::get_if<Case>(&value); }
        bool operator==(const Block&) const;
    };

    std::vector<Block> blocks;

    // Decodes the renderer's token JSON (UTF-8) and builds the document from it.
    // Throws TokenJSONError when the JSON or a token's field types are not as agreed.
    static MarkdownDocument fromTokenJSON(std::span<const std::uint8_t> json);
    static MarkdownDocument fromTokenJSON(std::string_view json);

    // Every block in pre-order: a container before its contents, its contents before its next
    // sibling. The references point into this document.
    std::vector<std::reference_wrapper<const Block>> allBlocks() const;
    // Every image, block and inline alike, in document order, duplicates included.
    std::vector<Image> images() const;
    // The distinct image sources in order of first occurrence.
    std::vector<std::string> imageSources() const;
    // The sources of every mermaid block, in the order of allBlocks().
    std::vector<std::string> mermaidSources() const;

    bool operator==(const MarkdownDocument&) const;
};

// The token JSON could not be read: not JSON, not an array of token objects, or a field of
// another JSON type than agreed.
class TokenJSONError : public DocumentKitError {
public:
    using DocumentKitError::DocumentKitError;
};

}
