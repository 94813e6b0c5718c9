/*
 * Prepares text for export: it turns HTML, tables above all, into lines with tab-separated cells,
 * widens tabs to blanks and decodes percent escapes. htmlLines passes the whole text through a
 * chain of replacements, each working on the result of the one before, then splits it and hands
 * each non-empty line to tidyHTMLLine. The order of that chain matters, because line feeds and
 * tabs stand for rows and cells once the early steps are done. The matchers work on bytes and
 * share one form: a match length at an index, or 0.
 */
#include <ExportKit/DocxText.h>

#include <PlatformKit/PercentEncoding.h>
#include <PlatformKit/Text.h>

#include "Utf8Private.h"

#include <cctype>
#include <functional>

namespace ostrel {

namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// The prefix must be in lower case, as just the text is folded. The index may equal the text's
// size but not exceed it, or the unsigned subtraction would wrap around.
bool startsWithIgnoringCase(std::string_view text, std::size_t at, std::string_view prefix)
{
    if (text.size() - at < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[at + i]) != prefix[i])
            return false;
    }
    return true;
}

// The length of the white space (tab, line feed, form feed, carriage return and the Unicode
// separators) at `at`, or 0.
std::size_t whiteSpaceLength(std::string_view text, std::size_t at)
{
    const char c = text[at];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r')
        return 1;
    // Other ASCII bytes are settled here, so the decoder runs just for multi-byte characters.
    if (static_cast<unsigned char>(c) < 0x80)
        return 0;
    const utf8::Decoded decoded = utf8::decode(text, at);
    if (decoded.valid() && (utf8::isSpaceSeparator(decoded.scalar) || decoded.scalar == 0x2028 || decoded.scalar == 0x2029))
        return decoded.length;
    return 0;
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t at)
{
    while (at < text.size()) {
        const std::size_t length = whiteSpaceLength(text, at);
        if (length == 0)
            break;
        at += length;
    }
    return at;
}

// Replaces every leftmost, non-overlapping match; `match` gives the length of a match at an
// index, or 0 for none.
using Matcher = std::function<std::size_t(std::string_view, std::size_t)>;

std::string replaceAll(std::string_view text, const Matcher& match, std::string_view replacement)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t length = match(text, i)) {
            out += replacement;
            i += length;
        } else {
            // Bytes that do not match are copied one by one, which leaves multi-byte characters
            // intact.
            out += text[i++];
        }
    }
    return out;
}

// The search goes on behind the replaced text, so a replacement is not scanned again. The text to
// find must not be empty, or the index would stop advancing.
std::string replaceLiteral(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (true) {
        const std::size_t found = text.find(from, i);
        if (found == std::string_view::npos) {
            out.append(text.substr(i));
            return out;
        }
        out.append(text.substr(i, found - i));
        out.append(to);
        i = found + from.size();
    }
}

// "<" + name + white space + (optional "/") + ">" without regard to case.
std::size_t matchTag(std::string_view text, std::size_t at, std::string_view name, bool allowSlash)
{
    if (text[at] != '<' || !startsWithIgnoringCase(text, at + 1, name))
        return 0;
    // Just white space and the optional slash may follow the name: "<BR />" matches with length 6,
    // while a tag with attributes gives 0.
    std::size_t i = skipWhiteSpace(text, at + 1 + name.size());
    if (allowSlash && i < text.size() && text[i] == '/')
        ++i;
    if (i < text.size() && text[i] == '>')
        return i + 1 - at;
    return 0;
}

// Returns a view into the caller's text, which must outlive it. Both loops stop at bytes that do
// not decode, so malformed text is kept.
std::string_view trimSpaceSeparators(std::string_view cell)
{
    auto isTrimmed = [](char32_t c) { return c == '\t' || utf8::isSpaceSeparator(c); };
    std::size_t start = 0;
    while (start < cell.size()) {
        const utf8::Decoded d = utf8::decode(cell, start);
        if (!d.valid() || !isTrimmed(d.scalar))
            break;
        start += d.length;
    }
    cell.remove_prefix(start);
    while (!cell.empty()) {
        // Step back to the start of the last scalar.
        std::size_t last = cell.size() - 1;
        while (last > 0 && (static_cast<unsigned char>(cell[last]) & 0xC0) == 0x80)
            --last;
        const utf8::Decoded d = utf8::decode(cell, last);
        // The scalar must end exactly at the end of the cell; otherwise stray continuation bytes
        // follow it and nothing more is cut.
        if (!d.valid() || last + d.length != cell.size() || !isTrimmed(d.scalar))
            break;
        cell.remove_suffix(cell.size() - last);
    }
    return cell;
}


}

std::vector<std::string> htmlLines(std::string_view html)
{
    // Source line breaks become blanks first, a whole run giving one, so that the line feeds found
    // later come from row ends alone.
    std::string text = replaceAll(html,
        [](std::string_view t, std::size_t at) {
            std::size_t i = at;
            while (i < t.size() && (t[i] == '\r' || t[i] == '\n'))
                ++i;
            return i - at;
        },
        " ");
    text = replaceAll(text,
        [](std::string_view t, std::size_t at) -> std::size_t {
            // The letter after "/t" decides: d and h end a cell. "</thead>" passes the letter test
            // but fails below, since an e follows instead of white space or ">".
            if (t[at] != '<' || !startsWithIgnoringCase(t, at + 1, "/t") || at + 3 >= t.size())
                return 0;
            const char cell = lower(t[at + 3]);
            if (cell != 'd' && cell != 'h')
                return 0;
            const std::size_t end = skipWhiteSpace(t, at + 4);
            return end < t.size() && t[end] == '>' ? end + 1 - at : 0;
        },
        "\t");
    text = replaceAll(text, [](std::string_view t, std::size_t at) { return matchTag(t, at, "/tr", false); }, "\n");
    text = replaceAll(text, [](std::string_view t, std::size_t at) { return matchTag(t, at, "br", true); }, " ");
    // Drops the tags that are left, so it has to follow the steps that give cell, row and break
    // tags a meaning. A "<" with no ">" behind it stays as text.
    text = replaceAll(text,
        [](std::string_view t, std::size_t at) -> std::size_t {
            if (t[at] != '<')
                return 0;
            const std::size_t close = t.find('>', at + 1);
            return close == std::string_view::npos ? 0 : close + 1 - at;
        },
        "");
    // Entities are decoded after the tags are gone, so "&lt;b&gt;" survives as the text "<b>". The
    // ampersand comes last; done earlier, "&amp;lt;" would turn into "<" instead of "&lt;".
    text = replaceLiteral(text, "&lt;", "<");
    text = replaceLiteral(text, "&gt;", ">");
    text = replaceLiteral(text, "&quot;", "\"");
    text = replaceLiteral(text, "&#39;", "'");
    text = replaceLiteral(text, "&amp;", "&");

    std::vector<std::string> lines;
    std::size_t start = 0;
    // The start may equal the size when the text ends in a line feed; the piece is then empty and
    // skipped.
    while (start <= text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::string_view line
            = std::string_view(text).substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        if (!line.empty()) {
            if (auto tidy = tidyHTMLLine(line))
                lines.push_back(std::move(*tidy));
        }
        if (feed == std::string::npos)
            break;
        start = feed + 1;
    }
    return lines;
}

// Splits into cells before trimming, since trimming takes tabs too and would swallow empty leading
// cells. Empty cells at the end are dropped, others stay to keep the columns aligned: "a \t\t b\t"
// becomes "a\t\tb". A line with no text in any cell gives nothing.
std::optional<std::string> tidyHTMLLine(std::string_view line)
{
    std::vector<std::string_view> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = line.find('\t', start);
        cells.push_back(trimSpaceSeparators(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start)));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    while (!cells.empty() && cells.back().empty())
        cells.pop_back();
    if (cells.empty())
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += cells[i];
    }
    return out;
}

namespace {

// Columns a piece of a line takes. ASCII needs no segmentation (each character is one cluster,
// apart from CR LF), which spares the segmenter for nearly every line of code.
std::size_t columnsOf(std::string_view piece)
{
    std::size_t crlf = 0;
    for (std::size_t index = 0; index < piece.size(); ++index) {
        const unsigned char byte = static_cast<unsigned char>(piece[index]);
        // One byte outside ASCII sends the whole piece to the segmenter, and the pairs counted so
        // far are ignored.
        if (byte >= 0x80)
            return graphemeCount(piece);
        if (byte == '\r' && index + 1 < piece.size() && piece[index + 1] == '\n')
            ++crlf;
    }
    return piece.size() - crlf;
}

}

std::string expandTabs(std::string_view text)
{
    if (text.find('\t') == std::string_view::npos)
        return std::string(text);
    std::string out;
    std::size_t column = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t tab = text.find('\t', start);
        const std::string_view piece = text.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start);
        out += piece;
        if (tab == std::string_view::npos)
            break;
        column += columnsOf(piece);
        // Fills up to the next multiple of 4, by 1 to 4 blanks: after "ab" the column is 2 and a
        // tab adds 2; at column 4 it adds 4.
        const std::size_t blanks = 4 - column % 4;
        out.append(blanks, ' ');
        column += blanks;
        start = tab + 1;
    }
    return out;
}

std::optional<std::string> percentDecoded(std::string_view text)
{
    return percentDecodedUTF8(text);
}

}
