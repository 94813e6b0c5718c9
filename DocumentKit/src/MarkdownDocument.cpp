/*
 * Compares documents and gathers their blocks, images and mermaid sources. Equality first matches
 * the variant indices, then visits one side with a functor that holds the other, and recurses
 * through vector comparisons; strings are compared through same(). The collecting methods start
 * from allBlocks(), which flattens the block tree, and then look only at what each block holds
 * directly. Changing the document's vectors can leave the references from allBlocks() dangling.
 */
#include <DocumentKit/MarkdownDocument.h>

#include "UnicodePrivate.h"

#include <unordered_set>

namespace ostrel {

namespace {

using Document = MarkdownDocument;

bool same(const std::string& a, const std::string& b) { return documentText::canonicallyEquivalent(a, b); }

bool same(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    // An absent title differs from an empty one. Once this test has passed, both are present or
    // both absent, so checking a alone is enough before dereferencing the two.
    if (a.has_value() != b.has_value())
        return false;
    return !a || same(*a, *b);
}

// The vector comparison checks lengths, then uses Inline::operator== on the elements, which leads
// back here for nested styles.
template<typename Case> bool sameContent(const Case& a, const Case& b) { return a.content == b.content; }

// Compares the visited case with the same case of inline_. The variant indices must already be
// equal: as() gives null for a different case, and other() dereferences it without a test.
struct InlineEquality {
    const Document::Inline& inline_;
    template<typename Case> const Case& other() const { return *inline_.as<Case>(); }

    bool operator()(const Document::Inline::Text& a) const { return same(a.text, other<Document::Inline::Text>().text); }
    bool operator()(const Document::Inline::Code& a) const { return same(a.text, other<Document::Inline::Code>().text); }
    bool operator()(const Document::Inline::Strong& a) const { return sameContent(a, other<Document::Inline::Strong>()); }
    bool operator()(const Document::Inline::Emphasis& a) const { return sameContent(a, other<Document::Inline::Emphasis>()); }
    bool operator()(const Document::Inline::Strikethrough& a) const
    {
        return sameContent(a, other<Document::Inline::Strikethrough>());
    }
    bool operator()(const Document::Inline::Link& a) const
    {
        const auto& b = other<Document::Inline::Link>();
        return same(a.href, b.href) && same(a.title, b.title) && a.content == b.content;
    }
    bool operator()(const Document::Image& a) const { return a == other<Document::Image>(); }
    bool operator()(const Document::Inline::Superscript& a) const { return sameContent(a, other<Document::Inline::Superscript>()); }
    bool operator()(const Document::Inline::Subscript& a) const { return sameContent(a, other<Document::Inline::Subscript>()); }
    bool operator()(const Document::Inline::NoteReference& a) const
    {
        return a.number == other<Document::Inline::NoteReference>().number;
    }
    // Breaks carry no data, so the equal indices have already decided the answer.
    bool operator()(const Document::Inline::LineBreak&) const { return true; }
    bool operator()(const Document::Inline::SoftBreak&) const { return true; }
};

// The counterpart for blocks, with the same precondition; here a different case would make
// std::get throw std::bad_variant_access. It holds a reference to the other block's value, so it
// must not outlive that block.
struct BlockEquality {
    const Document::Block::Value& other;

    bool operator()(const Document::Block::Heading& a) const
    {
        const auto& b = std::get<Document::Block::Heading>(other);
        return a.level == b.level && same(a.id, b.id) && a.content == b.content;
    }
    bool operator()(const Document::Block::Paragraph& a) const { return a.content == std::get<Document::Block::Paragraph>(other).content; }
    bool operator()(const Document::List& a) const { return a == std::get<Document::List>(other); }
    bool operator()(const Document::Table& a) const { return a == std::get<Document::Table>(other); }
    bool operator()(const Document::Block::Code& a) const
    {
        const auto& b = std::get<Document::Block::Code>(other);
        return same(a.language, b.language) && same(a.text, b.text);
    }
    bool operator()(const Document::Block::Mermaid& a) const { return same(a.source, std::get<Document::Block::Mermaid>(other).source); }
    bool operator()(const Document::Block::Quote& a) const { return a.blocks == std::get<Document::Block::Quote>(other).blocks; }
    bool operator()(const Document::Image& a) const { return a == std::get<Document::Image>(other); }
    bool operator()(const Document::Block::Html& a) const { return same(a.text, std::get<Document::Block::Html>(other).text); }
    bool operator()(const Document::Block::Notes& a) const { return a.bodies == std::get<Document::Block::Notes>(other).bodies; }
    bool operator()(const Document::Block::Rule&) const { return true; }
};

// Appending a block before descending gives the pre-order: a quote holding a paragraph, followed
// by a rule, comes out as quote, paragraph, rule. Tables are not entered because their cells hold
// inlines, not blocks. The recursion is as deep as the blocks are nested.
void walk(const std::vector<Document::Block>& blocks, std::vector<std::reference_wrapper<const Document::Block>>& out)
{
    for (const Document::Block& block : blocks) {
        out.emplace_back(block);
        if (const auto* quote = block.as<Document::Block::Quote>()) {
            walk(quote->blocks, out);
        } else if (const auto* list = block.as<Document::List>()) {
            for (const auto& item : list->items)
                walk(item.blocks, out);
        } else if (const auto* notes = block.as<Document::Block::Notes>()) {
            for (const auto& body : notes->bodies)
                walk(body, out);
        }
    }
}

// Declared ahead because collectContent and collectImages call each other.
void collectImages(const std::vector<Document::Inline>& inlines, std::vector<Document::Image>& out);

// The result tells whether the element holds this case, not whether an image was found, so the
// caller can stop trying cases even when the content has none.
template<typename Case> bool collectContent(const Document::Inline& element, std::vector<Document::Image>& out)
{
    if (const Case* styled = element.as<Case>()) {
        collectImages(styled->content, out);
        return true;
    }
    return false;
}

void collectImages(const std::vector<Document::Inline>& inlines, std::vector<Document::Image>& out)
{
    for (const Document::Inline& element : inlines) {
        if (const auto* image = element.as<Document::Image>()) {
            out.push_back(*image);
            continue;
        }
        // The chain is there for its short circuit, and its value is dropped. Text, code, note
        // references and breaks match nothing and add nothing. A new case with inline content has
        // to be added here, or its images are missed.
        collectContent<Document::Inline::Strong>(element, out) || collectContent<Document::Inline::Emphasis>(element, out)
            || collectContent<Document::Inline::Strikethrough>(element, out)
            || collectContent<Document::Inline::Superscript>(element, out)
            || collectContent<Document::Inline::Subscript>(element, out) || collectContent<Document::Inline::Link>(element, out);
    }
}

}

bool MarkdownDocument::Image::operator==(const Image& other) const
{
    return same(src, other.src) && same(alt, other.alt) && same(title, other.title);
}

bool MarkdownDocument::Inline::operator==(const Inline& other) const
{
    // The index test must come first, since InlineEquality relies on both sides holding the same
    // case.
    return storage.index() == other.storage.index() && visit(InlineEquality { other });
}

bool MarkdownDocument::ListItem::operator==(const ListItem& other) const
{
    // An absent mark differs from false, so a plain item does not equal an unchecked task item.
    return checked == other.checked && blocks == other.blocks;
}

bool MarkdownDocument::List::operator==(const List& other) const
{
    // The start number counts even when ordered is false: unordered lists starting at 1 and 2 are
    // unequal.
    return ordered == other.ordered && start == other.start && items == other.items;
}

bool MarkdownDocument::Table::operator==(const Table& other) const
{
    return alignments == other.alignments && header == other.header && rows == other.rows;
}

std::string_view MarkdownDocument::Table::rawValue(Alignment alignment)
{
    switch (alignment) {
    case Alignment::none: return "none";
    case Alignment::left: return "left";
    case Alignment::center: return "center";
    case Alignment::right: return "right";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "none";
}

std::optional<MarkdownDocument::Table::Alignment> MarkdownDocument::Table::alignmentFromRawValue(std::string_view raw)
{
    // Searching through rawValue() keeps the spellings in one place. The match is exact, so "Left"
    // gives nothing, and a new alignment must be added to this list too.
    for (Alignment alignment : { Alignment::none, Alignment::left, Alignment::center, Alignment::right }) {
        if (rawValue(alignment) == raw)
            return alignment;
    }
    return std::nullopt;
}

bool MarkdownDocument::Block::operator==(const Block& other) const
{
    return value.index() == other.value.index() && std::visit(BlockEquality { other.value }, value);
}

bool MarkdownDocument::operator==(const MarkdownDocument& other) const { return blocks == other.blocks; }

std::vector<std::reference_wrapper<const MarkdownDocument::Block>> MarkdownDocument::allBlocks() const
{
    std::vector<std::reference_wrapper<const Block>> out;
    walk(blocks, out);
    return out;
}

std::vector<MarkdownDocument::Image> MarkdownDocument::images() const
{
    std::vector<Image> out;
    // Nested blocks are already in this list, so quotes, lists and notes need no branch;
    // descending into them here would collect their images twice.
    for (const Block& block : allBlocks()) {
        if (const auto* heading = block.as<Block::Heading>()) {
            collectImages(heading->content, out);
        } else if (const auto* paragraph = block.as<Block::Paragraph>()) {
            collectImages(paragraph->content, out);
        } else if (const auto* table = block.as<Table>()) {
            for (const auto& cell : table->header)
                collectImages(cell, out);
            for (const auto& row : table->rows) {
                for (const auto& cell : row)
                    collectImages(cell, out);
            }
        } else if (const auto* image = block.as<Image>()) {
            out.push_back(*image);
        }
    }
    return out;
}

std::vector<std::string> MarkdownDocument::imageSources() const
{
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    // images() returns copies, so moving src out below leaves the document unchanged.
    for (Image& image : images()) {
        // The NFC form serves only as the key: "é" as one code point and as "e" with a combining
        // accent count as one source, returned in the spelling met first.
        if (seen.insert(documentText::nfc(image.src)).second)
            out.push_back(std::move(image.src));
    }
    return out;
}

// Unlike imageSources(), this keeps duplicates, so the result has one entry per mermaid block.
std::vector<std::string> MarkdownDocument::mermaidSources() const
{
    std::vector<std::string> out;
    for (const Block& block : allBlocks()) {
        if (const auto* mermaid = block.as<Block::Mermaid>())
            out.push_back(mermaid->source);
    }
    return out;
}

}
