/*
 * Separates a leading metadata block from the markdown after it and reads the block into keys with
 * text or list values. readBlock finds the delimiter lines and the offset of the body, then
 * readEntries goes through the lines between them. It reads a small, forgiving part of YAML: lines
 * it cannot use are skipped, not reported. split copies the body out, while bodyStart gives only
 * its offset.
 */
#include <RenderKit/FrontMatter.h>

#include "TextPrivate.h"

namespace ostrel {

namespace {

using render::trimHorizontal;

// The line of `text` that begins at `start`, without its line feed; `start` moves past that line
// feed, or to npos after the last line.
std::string_view takeLine(std::string_view text, size_t& start)
{
    // For "a\nb" and a start of 0 this gives "a" and moves the start to 2; the next call gives "b"
    // and sets npos. A caller must stop there, because substr throws for a start beyond the end.
    size_t end = text.find('\n', start);
    std::string_view line = end == std::string_view::npos ? text.substr(start) : text.substr(start, end - start);
    start = end == std::string_view::npos ? std::string_view::npos : end + 1;
    return line;
}

std::string_view withoutCarriageReturn(std::string_view line)
{
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// A delimiter line as the test sees it: one carriage return and trailing spaces and tabs removed.
std::string_view normalisedDelimiter(std::string_view line)
{
    line = withoutCarriageReturn(line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
        line.remove_suffix(1);
    return line;
}

// Removes one pair of equal quotes and leaves escapes inside as written. The size test keeps a
// lone quote from being taken for both ends.
std::string unquoted(std::string_view value)
{
    if (value.size() > 1 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        return std::string(value.substr(1, value.size() - 2));
    return std::string(value);
}

// The first colon outside quotes that is followed by a space, a tab or the end of the line.
std::optional<size_t> separator(std::string_view line)
{
    // In "at:12: x" the colon at 2 is passed over because a digit follows, and the one at 5 is
    // returned. After a quote opens, colons are ignored until the same quote comes again; if it
    // never does, there is no separator.
    char quote = 0;
    for (size_t index = 0; index < line.size(); ++index) {
        char character = line[index];
        if (quote) {
            if (character == quote)
                quote = 0;
            continue;
        }
        if (character == '"' || character == '\'') {
            quote = character;
            continue;
        }
        if (character != ':')
            continue;
        if (index + 1 == line.size() || line[index + 1] == ' ' || line[index + 1] == '\t')
            return index;
    }
    return std::nullopt;
}

// Splits at commas outside quotes. For a, "b, c", the pieces are a, "b, c" and an empty one after
// the last comma, which is dropped, leaving two items.
std::vector<std::string> flowItems(std::string_view inner)
{
    std::vector<std::string> pieces;
    std::string current;
    char quote = 0;
    for (char character : inner) {
        if (quote) {
            if (character == quote)
                quote = 0;
            // The quotes stay in the piece, for unquoted to remove once the spaces around it are
            // gone.
            current += character;
            continue;
        }
        if (character == '"' || character == '\'') {
            quote = character;
            current += character;
            continue;
        }
        if (character == ',') {
            pieces.push_back(std::move(current));
            // A string that has been moved from has no specified content, so it is cleared before
            // it is filled again.
            current.clear();
            continue;
        }
        current += character;
    }
    pieces.push_back(std::move(current));

    std::vector<std::string> items;
    for (const auto& piece : pieces) {
        auto item = unquoted(trimHorizontal(piece));
        if (!item.empty())
            items.push_back(std::move(item));
    }
    return items;
}

bool beginsIndented(std::string_view line)
{
    return !line.empty() && (line.front() == ' ' || line.front() == '\t');
}

std::vector<FrontMatter::Entry> readEntries(const std::vector<std::string_view>& lines)
{
    std::vector<FrontMatter::Entry> entries;
    size_t index = 0;
    while (index < lines.size()) {
        std::string_view line = lines[index];
        std::string_view trimmed = trimHorizontal(line);
        ++index;
        // An indented line here belongs to no key, since the lines under a key without a value are
        // taken by the inner loop below.
        if (trimmed.empty() || trimmed.front() == '#' || beginsIndented(line))
            continue;
        auto colon = separator(line);
        if (!colon)
            continue;
        std::string key = unquoted(trimHorizontal(line.substr(0, *colon)));
        std::string_view rest = trimHorizontal(line.substr(*colon + 1));

        if (!rest.empty()) {
            // Both brackets must be on this line. A list left open is kept as plain text.
            if (rest.size() >= 2 && rest.front() == '[' && rest.back() == ']')
                entries.push_back({ std::move(key), FrontMatter::Value::list(flowItems(rest.substr(1, rest.size() - 2))) });
            else
                entries.push_back({ std::move(key), FrontMatter::Value::text(unquoted(rest)) });
            continue;
        }

        // The key has no value on its line, so the lines beneath it are gathered, list items apart
        // from other text.
        std::vector<std::string> items;
        std::vector<std::string> textLines;
        while (index < lines.size()) {
            std::string_view next = lines[index];
            std::string_view nextTrimmed = trimHorizontal(next);
            if (nextTrimmed.empty() || nextTrimmed.front() == '#') {
                ++index;
                continue;
            }
            // A list may stand under its key without indentation. Any other unindented line ends
            // the value, and the index is not moved, so the outer loop reads that line as the next
            // entry.
            if (!beginsIndented(next) && next.front() != '-')
                break;
            ++index;
            // A dash counts only when alone or followed by a space: "-5" is text. A lone dash adds
            // an empty item, where a list in brackets drops empty ones.
            if (nextTrimmed == "-" || nextTrimmed.starts_with("- "))
                items.push_back(unquoted(trimHorizontal(nextTrimmed.substr(1))));
            else
                textLines.emplace_back(nextTrimmed);
        }
        if (!items.empty() && textLines.empty()) {
            entries.push_back({ std::move(key), FrontMatter::Value::list(std::move(items)) });
            continue;
        }
        // Reached when plain lines are present or nothing was found. The plain lines come first
        // and the items after them with their dash put back, so mixed lines lose their order. A
        // key with nothing beneath it gets an empty text.
        std::string text;
        bool first = true;
        auto append = [&](std::string_view piece) {
            if (!first)
                text += '\n';
            text += piece;
            first = false;
        };
        for (const auto& textLine : textLines)
            append(textLine);
        for (const auto& item : items)
            append("- " + item);
        entries.push_back({ std::move(key), FrontMatter::Value::text(std::move(text)) });
    }
    return entries;
}

}

namespace {

// The front matter and where the body starts, without the body.
std::pair<std::optional<FrontMatter>, std::size_t> readBlock(std::string_view markdown)
{
    // Read no further than the closing line: the reader splits each version of an edited text.
    size_t next = 0;
    std::string_view first = takeLine(markdown, next);
    // The byte-order mark is removed from the view only. `next` still counts from the start of the
    // text, so the body's offset stays right.
    if (first.starts_with("\xEF\xBB\xBF"))
        first.remove_prefix(3);
    if (normalisedDelimiter(first) != "---")
        return { std::nullopt, 0 };

    std::vector<std::string_view> block;
    while (next != std::string_view::npos) {
        std::string_view line = takeLine(markdown, next);
        auto candidate = normalisedDelimiter(line);
        // Three dots can close the block but not open it.
        if (candidate != "---" && candidate != "...") {
            block.push_back(withoutCarriageReturn(line));
            continue;
        }
        FrontMatter frontMatter;
        frontMatter.entries = readEntries(block);
        // The two delimiter lines are counted too: three lines between them give 5.
        frontMatter.lineCount = static_cast<int>(block.size() + 2);
        // The body is everything after the closing line's line feed, unchanged.
        return { std::move(frontMatter), next == std::string_view::npos ? markdown.size() : next };
    }
    // No closing line was found, so the text has no front matter and the body starts at 0.
    return { std::nullopt, 0 };
}

}

FrontMatter::Split FrontMatter::split(std::string_view markdown)
{
    auto [frontMatter, start] = readBlock(markdown);
    return { std::move(frontMatter), std::string(markdown.substr(start)) };
}

std::size_t FrontMatter::bodyStart(std::string_view markdown)
{
    return readBlock(markdown).second;
}

}
