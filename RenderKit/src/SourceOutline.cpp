/*
 * Finds the headings of a Markdown text directly in its source and gives each a level, plain text,
 * anchor and line. sourceOutline skips the front matter and walks the remaining lines once,
 * carrying which fence, HTML block, paragraph, container or table is open, because a line's
 * meaning depends on them. Heading content goes to Scanner, where appendInline strips the markup,
 * slugOf makes a slug and Anchors makes it unique. Anchors are numbered in the order of the calls,
 * so headings must be added in document order.
 */
#include <RenderKit/SourceOutline.h>

#include <RenderKit/FrontMatter.h>

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

// Named apart: the Kit's sources are compiled together, and their own helpers share names.
namespace sourceoutline {
namespace {

constexpr auto npos = std::string_view::npos;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlank(std::string_view line)
{
    return line.find_first_not_of(" \t") == npos;
}

// Line breaks are not trimmed, only spaces and tabs. A blank text gives an empty view.
std::string_view trimmed(std::string_view text)
{
    const auto begin = text.find_first_not_of(" \t");
    if (begin == npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// The leading indentation in columns (a tab reaches the next multiple of four) and the rest.
struct Indented {
    int columns = 0;
    std::string_view rest;
};

// Columns count from the start of the view passed in. A space and then a tab give 4, not 5,
// because the tab fills up to the next stop; two tabs give 8.
Indented indented(std::string_view line)
{
    Indented result;
    std::size_t at = 0;
    for (; at < line.size() && isSpaceOrTab(line[at]); ++at)
        result.columns = line[at] == '\t' ? (result.columns / 4 + 1) * 4 : result.columns + 1;
    result.rest = line.substr(at);
    return result;
}

// Length of the run of c at the very start: 0 when the text begins with something else, the full
// size when it holds nothing else.
std::size_t runLength(std::string_view text, char c)
{
    const auto end = text.find_first_not_of(c);
    return end == npos ? text.size() : end;
}

struct Fence {
    char mark = '`';
    std::size_t length = 0;
};

// Expects the indentation to be gone already. A backtick fence may have no further backtick on its
// line, since "```a```" is a code span; a tilde fence has no such limit.
std::optional<Fence> fenceOpening(std::string_view rest)
{
    if (rest.empty() || (rest[0] != '`' && rest[0] != '~'))
        return std::nullopt;
    const auto length = runLength(rest, rest[0]);
    if (length < 3 || (rest[0] == '`' && rest.substr(length).find('`') != npos))
        return std::nullopt;
    return Fence { rest[0], length };
}

// The closing run must be at least as long as the opening one with just blanks after it, so three
// backticks inside a fence of four are content.
bool closesFence(std::string_view rest, const Fence& fence)
{
    const auto length = runLength(rest, fence.mark);
    return length >= fence.length && isBlank(rest.substr(length));
}

struct Atx {
    int level = 0;
    std::string_view content;
};

// As the renderer reads an ATX heading: a closing run of #s goes when a space comes before it.
std::optional<Atx> atxHeading(std::string_view rest)
{
    // For "## A ##" the level is 2 and the tail " A ##". The closing run starts at index 3 with a
    // space before it, so the end moves there and "A" remains. In "## C#" a letter stands before
    // the mark, so "C#" is kept whole.
    const auto level = runLength(rest, '#');
    if (level == 0 || level > 6 || (level < rest.size() && !isSpaceOrTab(rest[level])))
        return std::nullopt;
    auto tail = rest.substr(level);
    auto end = tail.find_last_not_of(" \t");
    end = end == npos ? 0 : end + 1;
    auto start = end;
    while (start > 0 && tail[start - 1] == '#')
        --start;
    if (start > 0 && isSpaceOrTab(tail[start - 1]))
        end = start;
    return Atx { static_cast<int>(level), trimmed(tail.substr(0, end)) };
}

// 1 for "===", 2 for "---", 0 for none.
int setextLevel(std::string_view rest)
{
    if (rest.empty() || (rest[0] != '=' && rest[0] != '-'))
        return 0;
    // One unbroken run is required, so "- - -" is no underline and is left to isThematicBreak.
    if (!isBlank(rest.substr(runLength(rest, rest[0]))))
        return 0;
    return rest[0] == '=' ? 1 : 2;
}

// Blanks may stand between the marks, so "* * *" counts three. Such a line also looks like a list
// marker, which is why the code that looks for markers asks here too.
bool isThematicBreak(std::string_view rest)
{
    if (rest.empty() || (rest[0] != '*' && rest[0] != '-' && rest[0] != '_'))
        return false;
    int count = 0;
    for (char c : rest) {
        if (c == rest[0])
            ++count;
        else if (!isSpaceOrTab(c))
            return false;
    }
    return count >= 3;
}

// The length covers the marker alone, without the blanks that follow it.
struct ListMarker {
    std::size_t length = 0;
    bool ordered = false;
    bool startsAtOne = false;
    bool empty = false;
};

std::optional<ListMarker> listMarker(std::string_view rest)
{
    ListMarker marker;
    if (!rest.empty() && (rest[0] == '-' || rest[0] == '+' || rest[0] == '*')) {
        marker.length = 1;
    } else {
        std::size_t digits = 0;
        // Counting stops at ten digits, enough to tell a number that is too long from the nine
        // allowed.
        while (digits < rest.size() && digits < 10 && g_ascii_isdigit(rest[digits]))
            ++digits;
        if (digits == 0 || digits > 9 || digits >= rest.size() || (rest[digits] != '.' && rest[digits] != ')'))
            return std::nullopt;
        marker.ordered = true;
        // Leading zeros are accepted: in "01" the first digit other than 0 is the last one, and it
        // is 1. "10" and "11" fail because their first such digit is not the last.
        marker.startsAtOne = rest.substr(0, digits).find_first_not_of('0') == digits - 1 && rest[digits - 1] == '1';
        marker.length = digits + 1;
    }
    // A marker needs a blank or the end of the line after it, so "-a" and "1.5" are plain text.
    if (marker.length < rest.size() && !isSpaceOrTab(rest[marker.length]))
        return std::nullopt;
    marker.empty = isBlank(rest.substr(marker.length));
    return marker;
}

// What a line holds past the quote markers and list markers it starts with (of a quote or list
// item begun on it), and whether it had any.
std::pair<std::string_view, bool> containerContent(std::string_view rest)
{
    // Peels one marker a turn: "> - # A" becomes "- # A" and then "# A". A turn that continues
    // removes at least one character, so the loop ends. Without the thematic break test, "- - -"
    // would be eaten as nested list markers.
    bool any = false;
    for (;;) {
        if (!rest.empty() && rest[0] == '>') {
            rest = indented(rest.substr(1)).rest;
        } else if (auto marker = listMarker(rest); marker && !isThematicBreak(rest)) {
            rest = indented(rest.substr(marker->length)).rest;
        } else {
            return { rest, any };
        }
        any = true;
    }
}

// HTML blocks, as the renderer finds their start and end.
struct HtmlBlock {
    // Empty: the block ends at a blank line.
    std::string endMarker;
    bool interruptsParagraph = true;
};

// Only ASCII letters change, byte for byte, so positions in the result match those in the source.
std::string lowered(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = g_ascii_tolower(c);
    return result;
}

// The tables here are never destroyed: an outline may still be made on a worker while statics are
// torn down at exit.
bool isBlockTag(std::string_view name)
{
    static const auto& tags = *new std::unordered_set<std::string_view> { "address", "article", "aside", "base", "basefont",
        "blockquote", "body", "caption", "center", "col", "colgroup", "dd", "details", "dialog", "dir", "div", "dl", "dt",
        "fieldset", "figcaption", "figure", "footer", "form", "frame", "frameset", "h1", "h2", "h3", "h4", "h5", "h6",
        "head", "header", "hr", "html", "iframe", "legend", "li", "link", "main", "menu", "menuitem", "nav", "noframes",
        "ol", "optgroup", "option", "p", "param", "search", "section", "source", "summary", "table", "tbody", "td",
        "tfoot", "th", "thead", "title", "tr", "track", "ul" };
    return tags.contains(name);
}

// The tests run from the most specific opening to the most general, and the first that fits
// decides how the block ends.
std::optional<HtmlBlock> htmlBlockStart(std::string_view rest)
{
    if (rest.size() < 2 || rest[0] != '<')
        return std::nullopt;
    // Sixteen characters cover the longest opening tested here, "textarea" with its bracket and
    // the character after it, which is ten. A long line is not copied whole.
    const auto lower = lowered(rest.substr(0, std::min<std::size_t>(rest.size(), 16)));
    for (std::string_view raw : { "script", "pre", "style", "textarea" }) {
        if (lower.compare(1, raw.size(), raw) == 0) {
            const auto after = 1 + raw.size();
            // The name must end here, or "prefix" would be taken for "pre". Running out of
            // characters counts as an end too.
            if (after >= lower.size() || lower[after] == ' ' || lower[after] == '\t' || lower[after] == '>')
                return HtmlBlock { "</" + std::string(raw) + ">" };
        }
    }
    if (lower.starts_with("<!--"))
        return HtmlBlock { "-->" };
    if (lower.starts_with("<?"))
        return HtmlBlock { "?>" };
    if (lower.starts_with("<![cdata["))
        return HtmlBlock { "]]>" };
    if (lower.size() > 2 && lower[1] == '!' && g_ascii_isalpha(lower[2]))
        return HtmlBlock { ">" };
    std::size_t at = rest[1] == '/' ? 2 : 1;
    std::size_t end = at;
    while (end < rest.size() && (g_ascii_isalnum(rest[end]) || rest[end] == '-'))
        ++end;
    if (end == at || !g_ascii_isalpha(rest[at]))
        return std::nullopt;
    const auto name = lowered(rest.substr(at, end - at));
    const auto after = rest.substr(end);
    if (isBlockTag(name) && (after.empty() || isSpaceOrTab(after[0]) || after[0] == '>' || after.starts_with("/>")))
        return HtmlBlock {};
    // Any other whole tag alone on its line; it cannot interrupt a paragraph.
    const auto close = rest.find('>');
    if (close == npos || !isBlank(rest.substr(close + 1)) || rest.substr(1, close).find('<') != npos)
        return std::nullopt;
    return HtmlBlock { {}, false };
}

// The marker itself must be given in lower case, as those from htmlBlockStart are.
bool containsLowered(std::string_view line, std::string_view marker)
{
    return lowered(line).find(marker) != npos;
}

// The cells of a table row, its outer pipes aside.
std::size_t cellCount(std::string_view row)
{
    // For "| a \| b | c |" the outer pipes go and the escaped one is stepped over, so one
    // separator is left and the count is 2.
    row = trimmed(row);
    if (row.starts_with('|'))
        row.remove_prefix(1);
    if (row.ends_with('|') && !row.ends_with("\\|"))
        row.remove_suffix(1);
    std::size_t count = 1;
    for (std::size_t at = 0; at < row.size(); ++at) {
        if (row[at] == '\\')
            ++at;
        else if (row[at] == '|')
            ++count;
    }
    return count;
}

// Accepts rows such as "| :-- | --: |": dashes in each cell, with an optional colon at either end.
bool isDelimiterRow(std::string_view row)
{
    row = trimmed(row);
    if (row.empty() || row.find('-') == npos || row.find_first_not_of("|:- \t") != npos)
        return false;
    // A dash followed by a blank opens a list item, so such a line is not taken as a delimiter
    // row.
    if (row[0] == '-' && row.size() > 1 && isSpaceOrTab(row[1]))
        return false;
    std::size_t start = row.starts_with('|') ? 1 : 0;
    std::size_t end = row.ends_with('|') ? row.size() - 1 : row.size();
    if (start >= end)
        return false;
    // The start of a cell may equal the end, so that an empty last cell is looked at and refused.
    // In "|--||" the second cell starts at 4, which is also the end, and is empty.
    for (std::size_t at = start; at <= end;) {
        auto next = std::min(row.find('|', at), end);
        auto cell = trimmed(row.substr(at, next - at));
        if (cell.starts_with(':'))
            cell.remove_prefix(1);
        if (cell.ends_with(':'))
            cell.remove_suffix(1);
        // A cell of colons alone is empty by now and is refused.
        if (cell.empty() || cell.find_first_not_of('-') != npos)
            return false;
        at = next + 1;
    }
    return true;
}

// The header needs a pipe of its own, so a plain line above "---" stays free to become a heading.
// Both rows must have as many cells as each other: "a | b" fits "--- | ---" but not "--- | --- |
// ---".
bool startsTable(std::string_view header, std::string_view next)
{
    return header.find('|') != npos && isDelimiterRow(next) && cellCount(header) == cellCount(next);
}

// Heading texts: what the renderer's text and code tokens hold, markup aside.

bool isAsciiPunctuation(char c)
{
    // Where char is signed, the bytes of longer UTF-8 sequences are negative; both bounds keep
    // them from being taken for ASCII.
    return c > 0 && c < 0x7f && g_ascii_ispunct(c);
}

// The start of the text reads as a space, and codePointAt does the same for its end, so a mark at
// an edge is treated as if white space stood beside it. Both rely on Scanner::add having made the
// text valid UTF-8.
gunichar codePointBefore(std::string_view text, std::size_t at)
{
    if (at == 0)
        return ' ';
    const char* begin = text.data();
    const char* previous = g_utf8_find_prev_char(begin, begin + at);
    return previous ? g_utf8_get_char_validated(previous, begin + at - previous) : ' ';
}

gunichar codePointAt(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return ' ';
    return g_utf8_get_char_validated(text.data() + at, static_cast<gssize>(text.size() - at));
}

bool isWhiteSpace(gunichar c)
{
    // U+0085 is a control character to GLib, so g_unichar_isspace does not count it.
    return c == 0x85 || g_unichar_isspace(c);
}

bool isPunctuation(gunichar c)
{
    return c < 0x80 ? isAsciiPunctuation(static_cast<char>(c)) : g_unichar_ispunct(c);
}

// The end of the bracketed text that starts at `open` (its closing bracket), or npos.
std::size_t matching(std::string_view text, std::size_t open, char opening, char closing)
{
    // The text at open must be the opening character itself: it raises the depth to 1, and the
    // closing one that brings it back to 0 is its partner. In "[a [b] c]" that is the last
    // bracket. A backslash hides the character after it.
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '\\') {
            ++at;
        } else if (text[at] == opening) {
            ++depth;
        } else if (text[at] == closing && --depth == 0) {
            return at;
        }
    }
    return npos;
}

// On success length is the number of bytes to step over, ampersand and semicolon included: 5 for
// "&amp;". The caller must not use it when nothing is returned.
std::optional<std::string> entity(std::string_view text, std::size_t at, std::size_t& length)
{
    const auto end = text.find(';', at);
    if (end == npos || end - at > 32)
        return std::nullopt;
    const auto body = text.substr(at + 1, end - at - 1);
    length = end - at + 1;
    if (body.starts_with('#')) {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const auto digits = body.substr(hex ? 2 : 1);
        // The digit limits keep the value well inside 32 bits: at most 9999999 in decimal or
        // FFFFFF in hexadecimal.
        if (digits.empty() || digits.size() > (hex ? 6u : 7u))
            return std::nullopt;
        gunichar value = 0;
        for (char c : digits) {
            if (hex ? !g_ascii_isxdigit(c) : !g_ascii_isdigit(c))
                return std::nullopt;
            value = value * (hex ? 16 : 10) + static_cast<gunichar>(hex ? g_ascii_xdigit_value(c) : g_ascii_digit_value(c));
        }
        // Zero, surrogates and values above U+10FFFF become the replacement character.
        if (value == 0 || !g_unichar_validate(value))
            value = 0xfffd;
        std::array<char, 8> encoded {};
        return std::string(encoded.data(), static_cast<std::size_t>(g_unichar_to_utf8(value, encoded.data())));
    }
    static const auto& named = *new std::unordered_map<std::string_view, std::string_view> { { "amp", "&" }, { "lt", "<" },
        { "gt", ">" }, { "quot", "\"" }, { "apos", "'" }, { "nbsp", "\u00a0" }, { "copy", "\u00a9" }, { "reg", "\u00ae" },
        { "trade", "\u2122" }, { "mdash", "\u2014" }, { "ndash", "\u2013" }, { "hellip", "\u2026" }, { "laquo", "\u00ab" },
        { "raquo", "\u00bb" }, { "shy", "\u00ad" }, { "times", "\u00d7" }, { "middot", "\u00b7" }, { "sect", "\u00a7" } };
    auto found = named.find(body);
    // A name outside this table is left as it was typed, since the caller then keeps the ampersand
    // as text.
    if (found == named.end())
        return std::nullopt;
    return std::string(found->second);
}

bool isAutolink(std::string_view inner)
{
    if (inner.empty() || inner.find_first_of(" \t\n<>") != npos)
        return false;
    // The part before the colon must be 2 to 32 characters and start with a letter. In "a:b" the
    // colon comes too early, so the text goes on to the mail test, which wants something before
    // the "@" and a dot after it.
    const auto colon = inner.find(':');
    if (colon != npos && colon >= 2 && colon <= 32 && g_ascii_isalpha(inner[0])) {
        return std::all_of(inner.begin(), inner.begin() + static_cast<std::ptrdiff_t>(colon),
            [](char c) { return g_ascii_isalnum(c) || c == '+' || c == '.' || c == '-'; });
    }
    const auto at = inner.find('@');
    return at != npos && at > 0 && inner.find('.', at) != npos;
}

struct Piece {
    std::string text;
    // A run of emphasis or strikethrough marks, or text.
    char mark = 0;
    // The count falls as marks are paired off, and what is left is printed. The original length
    // stays, because the multiple-of-three test in pairMarks needs it.
    std::size_t count = 0;
    std::size_t original = 0;
    bool canOpen = false;
    bool canClose = false;
};

void appendInline(std::string_view text, std::string& out);

// Text is joined to a text piece at the end of the list, so two of them do not stand side by side
// and the line break branch of appendInline can trim spaces at the end of the last one.
void appendText(std::vector<Piece>& pieces, std::string_view text)
{
    if (pieces.empty() || pieces.back().mark != 0)
        pieces.push_back({});
    pieces.back().text.append(text);
}

// The marks that pair up go, as emphasis does; the others stay as text.
void pairMarks(std::vector<Piece>& pieces)
{
    // Only counts and flags change here; no piece is added or removed, so the references into the
    // vector stay good.
    for (std::size_t closer = 0; closer < pieces.size(); ++closer) {
        auto& close = pieces[closer];
        // One run can close several openers. In "**a *b***" the last run of three first closes the
        // single mark, then uses its other two on the double one.
        while (close.mark && close.canClose && close.count > 0) {
            std::optional<std::size_t> found;
            // Searching backwards makes the nearest fitting opener win.
            for (std::size_t opener = closer; opener-- > 0;) {
                const auto& open = pieces[opener];
                if (open.mark != close.mark || !open.canOpen || open.count == 0)
                    continue;
                if (close.mark == '~' && (open.count < 2 || close.count < 2))
                    continue;
                // Where either run could both open and close, lengths adding up to a multiple of
                // three do not pair unless both are multiples of three. In "*foo**bar*" the 2 is
                // refused with each 1, the outer marks pair, and "foo**bar" remains.
                if (close.mark != '~' && (open.canClose || close.canOpen) && (open.original + close.original) % 3 == 0
                    && (open.original % 3 != 0 || close.original % 3 != 0))
                    continue;
                found = opener;
                break;
            }
            // A run without an opener keeps its marks and may still open a pair for a later run.
            if (!found)
                break;
            auto& open = pieces[*found];
            // Two marks go when both sides have them, otherwise one. "**a*" uses one from each
            // side, so "*a" is left.
            const std::size_t used = close.mark == '~' || (open.count >= 2 && close.count >= 2) ? 2 : 1;
            open.count -= used;
            close.count -= used;
            // Marks inside a finished pair may not pair with anything outside it, or the pairs
            // would overlap. They stay as text.
            for (auto between = *found + 1; between < closer; ++between) {
                if (pieces[between].mark)
                    pieces[between].canOpen = pieces[between].canClose = false;
            }
        }
    }
}

// Cuts the text into pieces of plain text and runs of marks in one pass, lets pairMarks use up the
// marks that belong together, then writes out the rest. The order of the branches matters: a
// backslash is looked at first, and code, links and HTML are taken whole, so marks inside them do
// not pair with marks outside.
void appendInline(std::string_view text, std::string& out)
{
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        if (c == '\\' && at + 1 < text.size() && isAsciiPunctuation(text[at + 1])) {
            // The escaped character is added as text, so it can no longer act as a mark.
            appendText(pieces, text.substr(at + 1, 1));
            at += 2;
        } else if (c == '\\' && at + 1 < text.size() && text[at + 1] == '\n') {
            appendText(pieces, " ");
            at += 2;
        } else if (c == '\n') {
            // A line break reads as a space; the spaces before it go.
            if (!pieces.empty() && !pieces.back().mark) {
                auto& last = pieces.back().text;
                last.erase(last.find_last_not_of(' ') + 1);
            }
            appendText(pieces, " ");
            ++at;
        } else if (c == '`') {
            const auto length = runLength(text.substr(at), '`');
            auto search = at + length;
            std::size_t close = npos;
            while ((search = text.find('`', search)) != npos) {
                const auto closing = runLength(text.substr(search), '`');
                // Only a run of the same length closes the code. In "``a`b``" the single backtick
                // is stepped over and the content is "a`b".
                if (closing == length) {
                    close = search;
                    break;
                }
                search += closing;
            }
            if (close == npos) {
                // Without a closing run the backticks are text, and the whole run is passed at
                // once so that its tail is not tried as a shorter opening.
                appendText(pieces, text.substr(at, length));
                at += length;
                continue;
            }
            std::string code(text.substr(at + length, close - at - length));
            std::replace(code.begin(), code.end(), '\n', ' ');
            // One space goes from each end unless the code is all spaces, which is how code that
            // starts or ends with a backtick can be written.
            if (code.size() >= 2 && code.front() == ' ' && code.back() == ' ' && code.find_first_not_of(' ') != npos)
                code = code.substr(1, code.size() - 2);
            appendText(pieces, code);
            at = close + length;
        } else if ((c == '!' && at + 1 < text.size() && text[at + 1] == '[') || c == '[') {
            const auto open = c == '!' ? at + 1 : at;
            const auto close = matching(text, open, '[', ']');
            const auto destinationEnd = close != npos && close + 1 < text.size() && text[close + 1] == '('
                ? matching(text, close + 1, '(', ')')
                : npos;
            // Without a destination in parentheses right after it, the bracket is plain text.
            // Scanning resumes just behind it, so "[a *b*]" still loses its emphasis marks.
            if (destinationEnd == npos) {
                appendText(pieces, text.substr(at, 1));
                ++at;
                continue;
            }
            // A link's text is the heading's; an image's alternative text is not.
            if (c == '[') {
                std::string inner;
                // The inner text is shorter than this one, so the recursion ends. Its result is
                // finished text when it is added.
                appendInline(text.substr(open + 1, close - open - 1), inner);
                appendText(pieces, inner);
            }
            at = destinationEnd + 1;
        } else if (c == '<') {
            const auto close = text.find('>', at);
            if (close == npos) {
                appendText(pieces, "<");
                ++at;
                continue;
            }
            // An autolink's text is its address; inline HTML is no text.
            const auto inner = text.substr(at + 1, close - at - 1);
            if (isAutolink(inner)) {
                appendText(pieces, inner);
                at = close + 1;
            } else if (!inner.empty() && (g_ascii_isalpha(inner[0]) || inner[0] == '/' || inner[0] == '!' || inner[0] == '?')) {
                at = close + 1;
            } else {
                // What follows the bracket cannot begin a tag, as in "a < b > c", so the bracket
                // itself is text.
                appendText(pieces, "<");
                ++at;
            }
        } else if (c == '&') {
            std::size_t length = 0;
            if (auto decoded = entity(text, at, length)) {
                appendText(pieces, *decoded);
                at += length;
            } else {
                appendText(pieces, "&");
                ++at;
            }
        } else if (c == '*' || c == '_' || c == '~') {
            const auto count = runLength(text.substr(at), c);
            const auto before = codePointBefore(text, at);
            const auto after = codePointAt(text, at + count);
            // A run can open when the text after it is close enough and can close when the text
            // before it is: no white space on that side, and next to punctuation only if the other
            // side is white space or punctuation.
            const bool left = !isWhiteSpace(after) && (!isPunctuation(after) || isWhiteSpace(before) || isPunctuation(before));
            const bool right = !isWhiteSpace(before) && (!isPunctuation(before) || isWhiteSpace(after) || isPunctuation(after));
            Piece run { std::string(), c, count, count, left, right };
            // Underscores inside a word do neither. In "snake_case" both sides are letters, so the
            // run is left as well as right, and both flags become false.
            if (c == '_') {
                run.canOpen = left && (!right || isPunctuation(before));
                run.canClose = right && (!left || isPunctuation(after));
            }
            // Strikethrough takes exactly two tildes; any other number stays as text.
            if (c == '~' && count != 2)
                run.canOpen = run.canClose = false;
            pieces.push_back(std::move(run));
            at += count;
        } else {
            // Searching from the next character means at least one is taken, so a lone "!" or
            // backslash that fitted no branch cannot stall the loop. The set must name every
            // character tested above, or its branch would be skipped over.
            const auto next = text.find_first_of("\\\n`![<&*_~", at + 1);
            appendText(pieces, text.substr(at, (next == npos ? text.size() : next) - at));
            at = next == npos ? text.size() : next;
        }
    }
    pairMarks(pieces);
    for (const auto& piece : pieces) {
        // Marks that were paired off have a lower count by now, and a run used up completely
        // writes nothing.
        if (piece.mark)
            out.append(piece.count, piece.mark);
        else
            out += piece.text;
    }
}

// The renderer's anchor rule: letters and numbers lowered, white space as "-", "-" and "_" kept.
std::string slugOf(std::string_view text)
{
    // White space at both ends goes first, a whole code point at a time, so that it does not turn
    // into hyphens at the edges.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isWhiteSpace(codePointAt(text, begin)))
        begin = static_cast<std::size_t>(g_utf8_next_char(text.data() + begin) - text.data());
    while (end > begin && isWhiteSpace(codePointBefore(text, end)))
        end = static_cast<std::size_t>(g_utf8_find_prev_char(text.data(), text.data() + end) - text.data());
    // Lowering can change the number of bytes, so the slug is built from the new string and not
    // from positions in the old one.
    std::unique_ptr<char, decltype(&g_free)> lower(
        g_utf8_strdown(text.data() + begin, static_cast<gssize>(end - begin)), &g_free);
    std::string slug;
    for (const char* at = lower.get(); *at; at = g_utf8_next_char(at)) {
        const gunichar c = g_utf8_get_char(at);
        switch (g_unichar_type(c)) {
        case G_UNICODE_UPPERCASE_LETTER:
        case G_UNICODE_LOWERCASE_LETTER:
        case G_UNICODE_TITLECASE_LETTER:
        case G_UNICODE_MODIFIER_LETTER:
        case G_UNICODE_OTHER_LETTER:
        case G_UNICODE_DECIMAL_NUMBER:
        case G_UNICODE_LETTER_NUMBER:
        case G_UNICODE_OTHER_NUMBER:
            slug.append(at, static_cast<std::size_t>(g_utf8_next_char(at) - at));
            // Goes to the next character. The default case instead falls out of the switch to the
            // tests below, where characters that fit none are dropped: "Title: A_b" becomes
            // "title-a_b", and "a & b" becomes "a--b" because both spaces count.
            continue;
        default:
            break;
        }
        if (isWhiteSpace(c))
            slug += '-';
        else if (c == '-' || c == '_')
            slug += static_cast<char>(c);
    }
    return slug;
}

class Anchors {
public:
    // Slugs "a", "a", "a-1", "a" give "a", "a-1", "a-1-1", "a-2". An empty slug counts as
    // "section".
    std::string next(const std::string& slug)
    {
        std::string base = slug.empty() ? "section" : slug;
        std::string anchor = base;
        if (m_used.contains(anchor)) {
            // Remembering the next number for a base saves counting up from 1 for each repeat. The
            // check against m_used is still needed, because a heading's own slug may already have
            // taken that anchor.
            int& suffix = m_next.try_emplace(base, 1).first->second;
            while (m_used.contains(base + "-" + std::to_string(suffix)))
                ++suffix;
            anchor = base + "-" + std::to_string(suffix);
            ++suffix;
        }
        m_used.insert(anchor);
        return anchor;
    }

private:
    std::unordered_set<std::string> m_used;
    std::unordered_map<std::string, int> m_next;
};

class Scanner {
public:
    void add(int level, std::string_view content, int line)
    {
        // Invalid UTF-8 is read as the page reads it, one replacement character a byte.
        std::string text;
        // Declared out here because content is pointed at it and must stay readable after the
        // branch ends.
        std::string valid;
        if (!g_utf8_validate(content.data(), static_cast<gssize>(content.size()), nullptr)) {
            std::unique_ptr<char, decltype(&g_free)> made(
                g_utf8_make_valid(content.data(), static_cast<gssize>(content.size())), &g_free);
            valid = made.get();
            content = valid;
        }
        appendInline(content, text);
        // The slug is made before the text is moved into the heading.
        auto slug = slugOf(text);
        headings.push_back(RenderedHeading { level, std::move(text), anchors.next(slug), line });
    }

    std::vector<RenderedHeading> headings;

private:
    Anchors anchors;
};

// The lines of a text one after the other, the next one in view: no list of them is made, which
// for a long document would take a tenth of its size again.
class Lines {
public:
    explicit Lines(std::string_view text)
        : m_text(text)
    {
    }
    std::optional<std::string_view> next()
    {
        if (m_at >= m_text.size())
            return std::nullopt;
        auto line = lineAt(m_at);
        // Steps over the line break too. After a last line without one, the position is one past
        // the size, which is why the end is tested with ">=". A final line break does not produce
        // an empty extra line.
        m_at += lengthAt(m_at) + 1;
        return line;
    }
    // The line after the one `next` gave last; none at the end.
    std::optional<std::string_view> peek() const
    {
        if (m_at >= m_text.size())
            return std::nullopt;
        return lineAt(m_at);
    }

private:
    std::size_t lengthAt(std::size_t at) const
    {
        const auto end = m_text.find('\n', at);
        return (end == npos ? m_text.size() : end) - at;
    }
    std::string_view lineAt(std::size_t at) const
    {
        auto line = m_text.substr(at, lengthAt(at));
        // The carriage return is cut from the view alone; lengthAt still counts it, so the
        // position of the next line stays right.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        return line;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

}
}

// Each line runs through the tests in a fixed order until one claims it: open fence, open HTML
// block, blank line, deep indentation, underline, thematic break, new fence, heading, HTML, list
// or quote, table, paragraph. Moving a test changes which reading wins. A paragraph still open at
// the end gives no heading.
std::vector<RenderedHeading> sourceOutline(std::string_view markdown)
{
    using namespace sourceoutline;
    const auto bodyStart = FrontMatter::bodyStart(markdown);
    // Lines are reported for the whole source, so those of the front matter are added. Without it
    // the first line is 0.
    const int lineOffset = bodyStart == 0 ? 0 : FrontMatter::split(markdown.substr(0, bodyStart)).frontMatter.value_or(FrontMatter {}).lineCount;
    Lines lines(markdown.substr(bodyStart));

    Scanner scanner;
    std::optional<Fence> fence;
    bool fenceInContainer = false;
    std::optional<HtmlBlock> html;
    // The top-level paragraph under way: its first line and its lines.
    std::optional<std::size_t> paragraph;
    std::string paragraphText;
    bool inContainer = false;
    bool inTable = false;
    // The start of the text counts as following a blank line.
    bool afterBlank = true;

    // Drops the paragraph without making a heading of it; that happens only when an underline
    // follows.
    auto endParagraph = [&] {
        paragraph.reset();
        paragraphText.clear();
    };
    int lineNumber = lineOffset - 1;
    while (auto next = lines.next()) {
        const auto line = *next;
        ++lineNumber;
        const auto [columns, rest] = indented(line);
        // Tested before anything else, so that a "#" line inside code is not taken for a heading.
        if (fence) {
            auto closing = rest;
            if (fenceInContainer)
                closing = indented(containerContent(rest).first).rest;
            // Outside a container, four columns of indentation make the line part of the code.
            // Inside one, the indentation depends on the container and is not checked.
            if ((fenceInContainer || columns < 4) && closesFence(closing, *fence))
                fence.reset();
            continue;
        }
        if (html) {
            // A block without an end marker runs to a blank line; otherwise the line that holds
            // the marker is its last.
            if (html->endMarker.empty() ? isBlank(line) : containsLowered(line, html->endMarker))
                html.reset();
            afterBlank = isBlank(line);
            continue;
        }
        if (isBlank(line)) {
            endParagraph();
            inTable = false;
            afterBlank = true;
            continue;
        }
        // Cleared at once, so the many early exits below need not do it. The old value tells
        // whether this line follows a blank one.
        const bool wasAfterBlank = std::exchange(afterBlank, false);
        // An empty view for deeply indented lines means that no markers are found on them.
        auto [content, markers] = containerContent(columns < 4 ? rest : std::string_view());
        // A container ends at a line with little indentation and no marker, but only after a blank
        // line. Without one, the line may still belong to the item's text.
        if (inContainer && wasAfterBlank && columns < 2 && !markers)
            inContainer = false;
        if (columns >= 4 && !inContainer) {
            // Indented code, or a paragraph's lazy line.
            if (paragraph)
                paragraphText.append("\n").append(rest);
            continue;
        }
        if (columns >= 4) {
            // At this depth inside a container only an opening fence is noticed, so that the code
            // after it is not searched for headings.
            if (auto opening = fenceOpening(rest)) {
                fence = opening;
                fenceInContainer = true;
            }
            continue;
        }
        // A list item interrupts a paragraph only when it has text, and a numbered one only from 1.
        if (markers && paragraph && rest[0] != '>') {
            auto marker = listMarker(rest);
            // After paragraph text, "2. x" is read as more of the paragraph, while "1. x" starts a
            // list. An empty "-" also loses its marker here and can serve as an underline below.
            if (marker && (marker->empty || (marker->ordered && !marker->startsAtOne)) && !isThematicBreak(rest))
                markers = false, content = rest;
        }
        // Must come before the thematic break test: "---" under a paragraph makes a level 2
        // heading, and is a break only elsewhere. The heading is placed at the paragraph's first
        // line, not at the underline.
        if (paragraph && !inTable) {
            if (int level = setextLevel(rest); level > 0 && !markers) {
                scanner.add(level, paragraphText, static_cast<int>(*paragraph));
                endParagraph();
                continue;
            }
        }
        if (isThematicBreak(rest)) {
            endParagraph();
            inTable = false;
            continue;
        }
        if (markers)
            inContainer = true;
        // The content past the markers is examined, so "- # A" and "> # A" give headings as well.
        if (auto opening = fenceOpening(indented(content).rest)) {
            endParagraph();
            inTable = false;
            fence = opening;
            fenceInContainer = markers || inContainer;
            continue;
        }
        if (auto heading = atxHeading(indented(content).rest); heading && indented(content).columns < 4) {
            endParagraph();
            inTable = false;
            scanner.add(heading->level, heading->content, lineNumber);
            continue;
        }
        if (auto block = htmlBlockStart(indented(content).rest); block && (block->interruptsParagraph || !paragraph)) {
            endParagraph();
            inTable = false;
            // A block that ends on its opening line, such as a one-line comment, leaves nothing
            // open.
            if (block->endMarker.empty() || !containsLowered(line, block->endMarker))
                html = std::move(block);
            continue;
        }
        // The text of a marked line is not kept as a paragraph, so a "---" below it does not make
        // it a heading.
        if (markers) {
            endParagraph();
            continue;
        }
        if (inTable)
            continue;
        // Only the next line shows whether this one is a table header. Deciding here keeps the
        // header from becoming a paragraph; the delimiter row is then passed over as part of the
        // table.
        if (auto following = lines.peek(); following && columns < 4 && startsTable(line, *following)) {
            endParagraph();
            inTable = true;
            continue;
        }
        if (paragraph) {
            paragraphText.append("\n").append(trimmed(line));
        } else if (!inContainer || wasAfterBlank) {
            // Inside a container this is reached only after a blank line; otherwise the line
            // continues the item's text, which is not followed.
            paragraph = static_cast<std::size_t>(lineNumber);
            paragraphText = std::string(trimmed(line));
        }
    }
    // Exactly as long as it is: the room a growing list keeps was a third of a long outline again.
    scanner.headings.shrink_to_fit();
    // Returning a member copies it unless it is moved explicitly.
    return std::move(scanner.headings);
}

}
