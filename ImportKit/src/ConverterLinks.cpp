#include "ConverterPrivate.h"

#include "WordTextPrivate.h"

#include <charconv>
#include <unordered_set>

namespace ostrel::docx {

namespace {

const std::string headingNumberPrefix = std::string(1, '\0') + "heading:";

using Anchors = std::unordered_map<std::string, std::string>;

std::vector<Block> rewriteBlocks(std::vector<Block> blocks, const Anchors& anchors);

std::vector<Inline> rewriteInlines(std::vector<Inline> inlines, const Anchors& anchors)
{
    std::vector<Inline> result;
    for (Inline& item : inlines) {
        if (auto* link = std::get_if<Inline::Link>(&item.value)) {
            auto content = rewriteInlines(std::move(link->content), anchors);
            if (link->href.starts_with(internalLinkMarker)) {
                std::string name = link->href.substr(internalLinkMarker.size());
                if (auto it = anchors.find(name); it != anchors.end()) {
                    result.push_back(Inline::link("#" + it->second, link->title, std::move(content)));
                } else {
                    result.insert(result.end(), std::make_move_iterator(content.begin()), std::make_move_iterator(content.end()));
                }
            } else {
                link->content = std::move(content);
                result.push_back(std::move(item));
            }
            continue;
        }
        std::visit(
            [&](auto& value) {
                if constexpr (requires { value.content; })
                    value.content = rewriteInlines(std::move(value.content), anchors);
            },
            item.value);
        result.push_back(std::move(item));
    }
    return result;
}

Block rewriteBlock(Block block, const Anchors& anchors)
{
    std::visit(
        [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, Block::Heading>) {
                value.id.clear();
                value.content = rewriteInlines(std::move(value.content), anchors);
            } else if constexpr (std::is_same_v<T, Block::Paragraph>) {
                value.content = rewriteInlines(std::move(value.content), anchors);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::List>) {
                for (auto& item : value.items)
                    item.blocks = rewriteBlocks(std::move(item.blocks), anchors);
            } else if constexpr (std::is_same_v<T, MarkdownDocument::Table>) {
                for (auto& cell : value.header)
                    cell = rewriteInlines(std::move(cell), anchors);
                for (auto& row : value.rows)
                    for (auto& cell : row)
                        cell = rewriteInlines(std::move(cell), anchors);
            } else if constexpr (std::is_same_v<T, Block::Quote>) {
                value.blocks = rewriteBlocks(std::move(value.blocks), anchors);
            } else if constexpr (std::is_same_v<T, Block::Notes>) {
                for (auto& body : value.bodies)
                    body = rewriteBlocks(std::move(body), anchors);
            }
        },
        block.value);
    return block;
}

std::vector<Block> rewriteBlocks(std::vector<Block> blocks, const Anchors& anchors)
{
    for (Block& block : blocks)
        block = rewriteBlock(std::move(block), anchors);
    return blocks;
}

}

std::string headingNumberId(std::int64_t number)
{
    return headingNumberPrefix + std::to_string(number);
}

std::optional<std::int64_t> headingNumber(const std::string& id)
{
    if (!id.starts_with(headingNumberPrefix))
        return std::nullopt;
    return wordText::integer(std::string_view(id).substr(headingNumberPrefix.size()));
}

std::string plainText(const std::vector<Inline>& inlines)
{
    std::string result;
    for (const Inline& item : inlines) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, Inline::Text> || std::is_same_v<T, Inline::Code>)
                    result += value.text;
                else if constexpr (requires { value.content; })
                    result += plainText(value.content);
            },
            item.value);
    }
    return result;
}

std::vector<Block> Converter::resolveLinks(std::vector<Block> blocks)
{
    Anchors anchors;
    std::unordered_set<std::string> used;
    // The next suffix to try for each base, so that many equal headings stay linear.
    std::unordered_map<std::string, std::int64_t> nextSuffix;
    std::int64_t position = 0;
    for (const Block& block : blocks) {
        auto* heading = block.as<Block::Heading>();
        if (!heading)
            continue;
        ++position;
        std::string base = wordText::headingSlug(plainText(heading->content));
        if (base.empty())
            base = "section";
        std::string anchor = base;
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
            for (const std::string& name : it->second)
                anchors[name] = anchor;
        }
    }
    return rewriteBlocks(std::move(blocks), anchors);
}

}
