/*
 * Gives headings their anchors and points internal links at them once all blocks exist. While
 * paragraphs are converted, a heading carries a running number in its id and a link carries a
 * marker with a bookmark name. resolveLinks() first maps bookmark names to anchors over all
 * top-level headings, then rewrites the whole tree in place. Links that find no anchor are
 * replaced by their content.
 */
#include "ConverterPrivate.h"

#include "WordTextPrivate.h"

#include <charconv>
#include <unordered_set>

namespace ostrel::docx {

namespace {

// The NUL is built by count because a literal starting with one would be taken as an empty string.
const std::string headingNumberPrefix = std::string(1, '\0') + "heading:";

using Anchors = std::unordered_map<std::string, std::string>;

void rewriteBlocks(std::vector<Block>& blocks, const Anchors& anchors);

// Meaningful after the first loop of rewriteInlines(), when a link that still has the marker is
// one whose bookmark was not found.
bool isUnresolvedLink(const Inline& item)
{
    auto* link = item.as<Inline::Link>();
    return link && link->href.starts_with(internalLinkMarker);
}

// In place: a paragraph may hold millions of inlines, and a copy of them all would double
// what the document takes.
void rewriteInlines(std::vector<Inline>& inlines, const Anchors& anchors)
{
    bool unwraps = false;
    for (Inline& item : inlines) {
        if (auto* link = item.as<Inline::Link>()) {
            // The content goes first, so that it is already rewritten if this link is later
            // unwrapped.
            rewriteInlines(link->content, anchors);
            if (link->href.starts_with(internalLinkMarker)) {
                std::string name = link->href.substr(internalLinkMarker.size());
                if (auto it = anchors.find(name); it != anchors.end())
                    link->href = "#" + it->second;
                else
                    unwraps = true;
            }
            continue;
        }
        item.visit(
            [&](auto& value) {
                // Covers each inline type that has nested content without naming them.
                if constexpr (requires { value.content; })
                    rewriteInlines(value.content, anchors);
            });
    }
    if (!unwraps)
        return;
    // A link to a bookmark that starts no heading gives way to its content.
    std::size_t count = 0;
    // Reserves the exact size: a text, an unresolved link holding three inlines and another text
    // make 1 + 3 + 1 = 5.
    for (const Inline& item : inlines)
        count += isUnresolvedLink(item) ? item.as<Inline::Link>()->content.size() : 1;
    std::vector<Inline> result;
    result.reserve(count);
    for (Inline& item : inlines) {
        if (isUnresolvedLink(item)) {
            auto& content = (*item.as<Inline::Link>()).content;
            result.insert(result.end(), std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
        } else {
            result.push_back(std::move(item));
        }
    }
    inlines = std::move(result);
}

void rewriteBlock(Block& block, const Anchors& anchors)
{
    std::visit(
        [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Block::Heading>) {
                // The id held only the running number, which resolveLinks() has read by now; it
                // must not stay in the finished document.
                value.id.clear();
                rewriteInlines(value.content, anchors);
            } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                rewriteInlines(value.content, anchors);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::List>) {
                for (auto& item : value.items)
                    rewriteBlocks(item.blocks, anchors);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::Table>) {
                for (auto& cell : value.header)
                    rewriteInlines(cell, anchors);
                for (auto& row : value.rows)
                    for (auto& cell : row)
                        rewriteInlines(cell, anchors);
            } else if constexpr (std::is_same_v<T, Block::Quote>) {
                rewriteBlocks(value.blocks, anchors);
            } else if constexpr (std::is_same_v<T, Block::Notes>) {
                for (auto& body : value.bodies)
                    rewriteBlocks(body, anchors);
            }
        },
        block.value);
}

void rewriteBlocks(std::vector<Block>& blocks, const Anchors& anchors)
{
    for (Block& block : blocks)
        rewriteBlock(block, anchors);
}

}

std::string headingNumberId(std::int64_t number)
{
    return headingNumberPrefix + std::to_string(number);
}

std::optional<std::int64_t> headingNumber(const std::string& id)
{
    // An id without the prefix gives null, and the caller then falls back to the heading's
    // position.
    if (!id.starts_with(headingNumberPrefix))
        return std::nullopt;
    return wordText::integer(std::string_view(id).substr(headingNumberPrefix.size()));
}

std::string plainText(const std::vector<Inline>& inlines)
{
    std::string result;
    for (const Inline& item : inlines) {
        item.visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                // Formatting is dropped and its text kept. Inlines with neither text nor content
                // add nothing, so words on both sides of a line break run together.
                if constexpr (std::is_same_v<T, Inline::Text> || std::is_same_v<T, Inline::Code>)
                    result += value.text;
                else if constexpr (requires { value.content; })
                    result += plainText(value.content);
            });
    }
    return result;
}

std::vector<Block> Converter::resolveLinks(std::vector<Block> blocks)
{
    // The map must be complete before any link is rewritten, since a link may point to a heading
    // further down.
    Anchors anchors;
    std::unordered_set<std::string> used;
    // The next suffix to try for each base, so that many equal headings stay linear.
    std::unordered_map<std::string, std::int64_t> nextSuffix;
    std::int64_t position = 0;
    for (const Block& block : blocks) {
        auto* heading = block.as<Block::Heading>();
        if (!heading)
            continue;
        // Only a fallback for the number below. With a heading in a table cell between two
        // top-level ones, the second of these has number 3 but position 2.
        ++position;
        std::string base = wordText::headingSlug(plainText(heading->content));
        // A heading whose text leaves no slug still needs an anchor.
        if (base.empty())
            base = "section";
        std::string anchor = base;
        // Generated anchors are in `used` as well, so they cannot clash with real slugs: the slugs
        // a, a, a-1 become a, a-1, a-1-1.
        if (used.contains(base)) {
            std::int64_t& k = nextSuffix.try_emplace(base, 1).first->second;
            while (used.contains(base + "-" + std::to_string(k)))
                ++k;
            anchor = base + "-" + std::to_string(k);
            ++k;
        }
        used.insert(anchor);
        // Bookmarks are found by the heading's own running number, which also counts headings
        // that ended up inside table cells.
        std::int64_t number = headingNumber(heading->id).value_or(position);
        if (auto it = headingBookmarks.find(number); it != headingBookmarks.end()) {
            // If several headings carry the same bookmark name, the last one wins.
            for (const std::string& name : it->second)
                anchors[name] = anchor;
        }
    }
    rewriteBlocks(blocks, anchors);
    return blocks;
}

}
