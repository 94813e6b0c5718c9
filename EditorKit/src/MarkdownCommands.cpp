/*
 * Turns Markdown commands, the return key and the tab key into text edits without touching the
 * text itself. Each edit names the range to replace, its replacement and the selection to set
 * afterwards, in UTF-16 units. Block commands widen the selection to whole lines, parse each into
 * indent, marker and content, change those parts and join them again; inline commands work on the
 * selection directly. The entry points apply, newline and listTab clamp the selection first,
 * because the helpers below them take substrings that throw when they start past the end.
 */
#include <EditorKit/MarkdownCommands.h>

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace ostrel::MarkdownCommands {

namespace {

using String = std::u16string;
using View = std::u16string_view;

const icu::RegexPattern& linePattern()
{
    // Compiled once and reused. The task alternative must come before the bullet one, or "- [ ] x"
    // would parse as a bullet with the content "[ ] x". The marker is optional, so a plain line
    // matches with only indent and content.
    static const std::unique_ptr<icu::RegexPattern> pattern = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
            icu::UnicodeString(u"^([ \\t]*)((?:[-*+] \\[[ xX]\\] )|(?:[-*+] )|(?:\\d{1,9}[.)] )|(?:> ?))?(.*)$"), 0,
            status));
        return compiled;
    }();
    return *pattern;
}

bool isLineBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2028 || unit == 0x2029;
}

bool isSpaceOrTab(char16_t unit)
{
    return unit == u' ' || unit == u'\t';
}

View trimmedSpacesAndTabs(View text)
{
    while (!text.empty() && isSpaceOrTab(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpaceOrTab(text.back()))
        text.remove_suffix(1);
    return text;
}

// The selected block: the line range with every trailing CR and LF unit dropped.
TextRange selectedBlock(View text, TextRange selection)
{
    TextRange range = lineRange(text, selection);
    // A selection over "a\n\n" therefore gives the block "a", and the dropped breaks stay in the
    // text untouched.
    while (range.length > 0 && (text[range.end() - 1] == u'\n' || text[range.end() - 1] == u'\r'))
        --range.length;
    return range;
}

// Gives one more part than there are separators, so empty text yields one empty part and a caret
// on an empty line still has a line to work on. The parts are views into the text and must not
// outlive it.
std::vector<View> split(View text, View separator)
{
    std::vector<View> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find(separator, start);
        if (found == View::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

String joined(const std::vector<View>& parts, View separator)
{
    String out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += separator;
        out += parts[i];
    }
    return out;
}

String repeated(char16_t unit, std::size_t count)
{
    return String(count, unit);
}

// Keeps the caret at the same distance from the end of the block, but never before its start. With
// the block at 0, a caret at 3 and a length going from 5 to 7, the caret moves to 5; removing "##
// " with the caret at 1 would give -2 and is held at 0.
std::size_t caretAfter(std::size_t start, std::size_t caret, std::size_t newLength, std::size_t oldLength)
{
    long long moved = static_cast<long long>(caret) + static_cast<long long>(newLength) - static_cast<long long>(oldLength);
    return static_cast<std::size_t>(std::max<long long>(static_cast<long long>(start), moved));
}

// Splits the block into parsed lines and their "\r" endings, applies `rule`, and rebuilds the edit.
template<class Rule>
TextEdit transformLines(View text, TextRange selection, Rule&& rule)
{
    const TextRange block = selectedBlock(text, selection);
    std::vector<Line> lines;
    std::vector<String> endings;
    for (View raw : split(text.substr(block.location, block.length), u"\n")) {
        String ending;
        // The CR is set aside so that it does not become part of the content, where a line holding
        // nothing else would look non-empty. join puts it back.
        if (!raw.empty() && raw.back() == u'\r') {
            raw.remove_suffix(1);
            ending = u"\r";
        }
        lines.push_back(parse(raw));
        endings.push_back(std::move(ending));
    }
    // The rule may change the fields of a line but must keep the number and order of lines, since
    // the endings are matched by index.
    rule(lines);
    String replacement = join(lines, endings);
    TextRange newSelection;
    if (selection.length > 0)
        newSelection = { block.location, replacement.size() };
    else
        newSelection = { caretAfter(block.location, selection.location, replacement.size(), block.length), 0 };
    return { block, std::move(replacement), newSelection };
}

bool isListItem(const Line& line)
{
    // Quotes carry a marker but are not list items, so the tab key leaves them alone.
    auto kind = listKind(line.marker);
    return kind && *kind != ListKind::quote;
}

// ASCII digits only; anything else reads as 0, as a failed integer conversion would.
long long leadingNumber(View marker, std::size_t& digits)
{
    digits = 0;
    while (digits < marker.size() && u_isdigit(marker[digits]))
        ++digits;
    long long value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        // u_isdigit accepts digits of other scripts too, as does the pattern's \d. The digit count
        // is already set by then, so the caller still finds the delimiter. The pattern allows at
        // most nine digits, so the value cannot overflow.
        if (marker[i] < u'0' || marker[i] > u'9')
            return 0;
        value = value * 10 + (marker[i] - u'0');
    }
    return value;
}

String decimal(long long value)
{
    auto text = std::to_string(value);
    return String(text.begin(), text.end());
}

// Callers pass the view's own selection; a stale one is cut to the text rather than trusted.
TextRange clamped(View text, TextRange selection)
{
    const std::size_t location = std::min(selection.location, text.size());
    return { location, std::min(selection.length, text.size() - location) };
}

}

// Widens a range to whole lines, including the break that ends the last one. An empty range gives
// the line holding its location.
TextRange lineRange(View text, TextRange range)
{
    const std::size_t n = text.size();
    std::size_t first = std::min(range.location, n);
    // Uses the last selected unit rather than the end, so a selection stopping just after a break
    // leaves out the next line: {0, 2} in "a\nb" gives {0, 2}, not {0, 3}.
    std::size_t last = range.length > 0 ? std::min(range.end() - 1, n) : first;
    // The LF of a CR LF pair belongs to the line the pair ends.
    std::size_t startFrom = first;
    if (startFrom < n && startFrom > 0 && text[startFrom] == u'\n' && text[startFrom - 1] == u'\r')
        --startFrom;
    std::size_t start = startFrom;
    while (start > 0 && !isLineBreak(text[start - 1]))
        --start;
    std::size_t end = last;
    while (end < n && !isLineBreak(text[end]))
        ++end;
    if (end < n) {
        if (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n')
            end += 2;
        else
            end += 1;
    }
    return { start, end - start };
}

Line parse(View line)
{
    UErrorCode status = U_ZERO_ERROR;
    // This constructor aliases the view's characters instead of copying them, so both the view and
    // this string must outlive the matcher.
    icu::UnicodeString input(false, line.data(), static_cast<int32_t>(line.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(linePattern().matcher(input, status));
    // A line the pattern cannot match, such as one with U+2028 inside, which "." does not cross,
    // is kept whole as content, so joining it again loses nothing.
    if (U_FAILURE(status) || !matcher->matches(status) || U_FAILURE(status))
        return { {}, {}, String(line) };
    auto group = [&](int index) -> String {
        UErrorCode groupStatus = U_ZERO_ERROR;
        int32_t start = matcher->start(index, groupStatus);
        int32_t end = matcher->end(index, groupStatus);
        // A group that took no part in the match has start -1; that is how a line without a marker
        // gets an empty one.
        if (U_FAILURE(groupStatus) || start < 0)
            return {};
        return String(line.substr(std::size_t(start), std::size_t(end - start)));
    };
    return { group(1), group(2), group(3) };
}

std::optional<ListKind> listKind(View marker)
{
    if (marker.starts_with(u">"))
        return ListKind::quote;
    // Must precede the tests below, because a task marker also begins with a bullet character.
    // What is neither quote, task nor number counts as a bullet.
    if (marker.find(u'[') != View::npos)
        return ListKind::task;
    if (!marker.empty() && u_isdigit(marker.front()))
        return ListKind::numbered;
    if (!marker.empty())
        return ListKind::bullet;
    return std::nullopt;
}

// Rebuilds the text that transformLines split: a line feed goes between lines, and each line's own
// ending, a CR or nothing, goes before it. Missing endings count as empty.
String join(const std::vector<Line>& lines, const std::vector<String>& endings)
{
    String out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i)
            out += u'\n';
        out += lines[i].indent;
        out += lines[i].marker;
        out += lines[i].content;
        if (i < endings.size())
            out += endings[i];
    }
    return out;
}

// Sets the heading level on every line with content, or removes headings when the level is below 1
// or all those lines already have it. It works on the content after any list marker, so "- A"
// becomes "- # A" at level 1.
void setHeading(std::vector<Line>& lines, int level)
{
    String prefix;
    if (level >= 1)
        prefix = repeated(u'#', std::size_t(std::min(level, 6))) + u" ";
    bool anyContent = false;
    bool allPrefixed = true;
    for (const auto& line : lines) {
        if (line.content.empty())
            continue;
        anyContent = true;
        // The space in the prefix keeps "### A" from counting as level 2. With "## A" and "# B",
        // level 2 is not yet shared, so both end up at level 2; a second use removes it from both.
        allPrefixed = allPrefixed && line.content.starts_with(prefix);
    }
    // Without anyContent, a block of empty lines would count as already prefixed, and an empty
    // line could never receive a heading.
    const bool removing = level < 1 || (anyContent && allPrefixed);
    const bool singleLine = lines.size() == 1;
    for (auto& line : lines) {
        // Empty lines between others stay empty, but an empty line on its own gets the prefix,
        // ready for typing.
        if (!singleLine && line.content.empty())
            continue;
        View content = line.content;
        // The old prefix is dropped at any depth before the new one goes on, so prefixes never
        // pile up.
        while (content.starts_with(u"#"))
            content.remove_prefix(1);
        if (content.starts_with(u" "))
            content.remove_prefix(1);
        line.content = removing ? String(content) : prefix + String(content);
    }
}

// Gives the lines one kind of marker, or clears the markers when every non-blank line already has
// that kind. Indent and content are kept.
void setListKind(std::vector<Line>& lines, ListKind kind)
{
    auto relevant = [](const Line& line) { return !line.content.empty() || !line.marker.empty(); };
    bool anyRelevant = false;
    bool allOfKind = true;
    for (const auto& line : lines) {
        if (!relevant(line))
            continue;
        anyRelevant = true;
        // A line without a marker yields an empty optional, which never equals a kind, so one
        // plain line is enough to make the command add markers.
        allOfKind = allOfKind && listKind(line.marker) == kind;
    }
    const bool togglingOff = anyRelevant && allOfKind;
    const bool singleLine = lines.size() == 1;
    long long number = 0;
    for (auto& line : lines) {
        if (!singleLine && !relevant(line))
            continue;
        if (togglingOff) {
            line.marker.clear();
            continue;
        }
        switch (kind) {
        case ListKind::bullet:
            line.marker = u"- ";
            break;
        case ListKind::task:
            line.marker = u"- [ ] ";
            break;
        case ListKind::quote:
            line.marker = u"> ";
            break;
        case ListKind::numbered:
            // Numbers start at 1 in each block, and skipped blank lines use none up: "a", "", "b"
            // become "1. a", "", "2. b".
            line.marker = decimal(++number) + u". ";
            break;
        }
    }
}

TextEdit toggleInline(View marker, View text, TextRange selection)
{
    const std::size_t p = selection.location;
    const std::size_t q = selection.length;
    const std::size_t m = marker.size();
    const View selected = text.substr(p, q);
    // Markers count only when they stand directly outside the selection. In "**ab**" with {2, 2}
    // selected, the edit replaces {0, 6} with "ab" and selects {0, 2}. The length checks come
    // first so that neither p - m nor the second substring leaves the text.
    if (p >= m && p + q + m <= text.size() && text.substr(p - m, m) == marker && text.substr(p + q, m) == marker)
        return { { p - m, q + 2 * m }, String(selected), { p - m, q } };
    // The selection stays on the same characters, now m units further on; an empty one leaves the
    // caret between the two markers.
    return { selection, String(marker) + String(selected) + String(marker), { p + m, q } };
}

TextEdit insertLink(View text, TextRange selection)
{
    const View selected = text.substr(selection.location, selection.length);
    // With nothing selected, the placeholder "text" is selected for overtyping.
    if (selection.length == 0)
        return { selection, u"[text](https://)", { selection.location + 1, 4 } };
    return { selection, u"[" + String(selected) + u"](https://)", { selection.location + selected.size() + 3, 8 } };
}

TextEdit insertImage(View text, TextRange selection)
{
    const View selected = text.substr(selection.location, selection.length);
    if (selection.length == 0)
        return { selection, u"![description](https://)", { selection.location + 2, 11 } };
    // One unit further than in insertLink, for the leading "!".
    return { selection, u"![" + String(selected) + u"](https://)", { selection.location + selected.size() + 4, 8 } };
}

TextEdit heading(int level, View text, TextRange selection)
{
    return transformLines(text, selection, [level](std::vector<Line>& lines) { setHeading(lines, level); });
}

TextEdit paragraph(View text, TextRange selection)
{
    return heading(0, text, selection);
}

TextEdit list(ListKind kind, View text, TextRange selection)
{
    return transformLines(text, selection, [kind](std::vector<Line>& lines) { setListKind(lines, kind); });
}

TextEdit toggleCodeBlock(View text, TextRange selection)
{
    const TextRange block = selectedBlock(text, selection);
    const View body = text.substr(block.location, block.length);
    // The break after the block is checked too, because a one-line block holds none of its own.
    const bool crlf = body.find(u"\r\n") != View::npos || (block.end() < text.size() && text[block.end()] == u'\r');
    const View nl = crlf ? u"\r\n" : u"\n";
    auto parts = split(body, nl);
    // The opening fence may carry more text, such as a language name, but the closing one must
    // stand alone. "```c\nx\n```" becomes "x"; two fences with nothing between them become empty
    // text.
    if (parts.size() >= 2 && parts.front().starts_with(u"```") && trimmedSpacesAndTabs(parts.back()) == u"```") {
        String inner = joined(std::vector<View>(parts.begin() + 1, parts.end() - 1), nl);
        TextRange newSelection { block.location, inner.size() };
        return { block, std::move(inner), newSelection };
    }
    String fenced = u"```" + String(nl) + String(body) + String(nl) + u"```";
    // The new selection skips the opening fence and its break to cover the old body.
    return { block, std::move(fenced), { block.location + 3 + nl.size(), block.length } };
}

TextEdit insertTable(View text, TextRange selection)
{
    const TextRange full = lineRange(text, { selection.location, 0 });
    const TextRange line = selectedBlock(text, { selection.location, 0 });
    const View table = u"| Column | Column |\n| --- | --- |\n|  |  |\n";
    // An empty line takes the table in place. The selection {2, 6} from its start is the first
    // "Column", past "| ".
    if (line.length == 0)
        return { { line.location, 0 }, String(table), { line.location + 2, 6 } };
    const std::size_t at = full.end();
    String lead = u"\n";
    // A last line without a line feed needs one to end it and another for the blank line before
    // the table. After "ab" the table goes in at 2 with two line feeds, and the selection is {6,
    // 6}.
    if (at == text.size() && !text.empty() && text.back() != u'\n')
        lead = u"\n\n";
    return { { at, 0 }, lead + String(table), { at + lead.size() + 2, 6 } };
}

TextEdit insertRule(View text, TextRange selection)
{
    const TextRange line = selectedBlock(text, { selection.location, 0 });
    const std::size_t end = line.end();
    const View nl = (end < text.size() && text[end] == u'\r') ? u"\r\n" : u"\n";
    if (line.length > 0) {
        // The blank line matters: "---" directly under text would turn that text into a heading in
        // Markdown.
        String inserted = String(nl) + String(nl) + u"---" + String(nl);
        return { { end, 0 }, inserted, { end + inserted.size(), 0 } };
    }
    String inserted = u"---" + String(nl);
    return { { line.location, 0 }, inserted, { line.location + inserted.size(), 0 } };
}

// Moves the block's lines one level in or out. Returns no edit when nothing would change or, with
// listsOnly, when the block has no list item.
std::optional<TextEdit> shiftLines(View text, TextRange selection, bool outdent, bool listsOnly)
{
    const TextRange block = selectedBlock(text, selection);
    const View body = text.substr(block.location, block.length);
    auto rawLines = split(body, u"\n");
    std::vector<Line> parsed;
    for (View raw : rawLines) {
        if (!raw.empty() && raw.back() == u'\r')
            raw.remove_suffix(1);
        parsed.push_back(parse(raw));
    }
    if (listsOnly && std::none_of(parsed.begin(), parsed.end(), isListItem))
        return std::nullopt;
    std::vector<String> shifted;
    long long caretShift = 0;
    for (std::size_t i = 0; i < rawLines.size(); ++i) {
        const View raw = rawLines[i];
        // One level is as wide as the line's marker, at least 2: "- " moves by 2, "1. " by 3 and
        // "- [ ] " by 6, which puts an indented item under its parent's content when their markers
        // are alike.
        const std::size_t unit = parsed[i].marker.size() < 3 ? 2 : parsed[i].marker.size();
        if (listsOnly && !isListItem(parsed[i])) {
            shifted.emplace_back(raw);
            continue;
        }
        long long shift = 0;
        String line;
        if (!outdent) {
            line = repeated(u' ', unit) + String(raw);
            shift = static_cast<long long>(unit);
        } else if (raw.starts_with(u"\t")) {
            line = String(raw.substr(1));
            shift = -1;
        } else {
            std::size_t spaces = 0;
            // Removes no more than the spaces present, so a line indented by 1 loses 1.
            while (spaces < unit && spaces < raw.size() && raw[spaces] == u' ')
                ++spaces;
            line = String(raw.substr(spaces));
            shift = -static_cast<long long>(spaces);
        }
        if (i == 0)
            caretShift = shift;
        shifted.push_back(std::move(line));
    }
    String replacement;
    for (std::size_t i = 0; i < shifted.size(); ++i) {
        if (i)
            replacement += u'\n';
        replacement += shifted[i];
    }
    if (replacement == body)
        return std::nullopt;
    TextRange newSelection { block.location, replacement.size() };
    // A caret moves with its text but not before the block; a selection grows to cover the whole
    // block.
    if (selection.length == 0 && rawLines.size() == 1) {
        long long caret = static_cast<long long>(selection.location) + caretShift;
        newSelection = { static_cast<std::size_t>(std::max<long long>(static_cast<long long>(block.location), caret)), 0 };
    }
    return TextEdit { block, std::move(replacement), newSelection };
}

std::optional<TextEdit> apply(const MarkdownCommand& command, View text, TextRange selection)
{
    selection = clamped(text, selection);
    using Kind = MarkdownCommand::Kind;
    switch (command.kind) {
    case Kind::bold:
        return toggleInline(u"**", text, selection);
    case Kind::italic:
        return toggleInline(u"*", text, selection);
    case Kind::strikethrough:
        return toggleInline(u"~~", text, selection);
    case Kind::code:
        return toggleInline(u"`", text, selection);
    case Kind::link:
        return insertLink(text, selection);
    case Kind::image:
        return insertImage(text, selection);
    case Kind::heading:
        return heading(command.level, text, selection);
    case Kind::paragraph:
        return paragraph(text, selection);
    case Kind::bulletedList:
        return list(ListKind::bullet, text, selection);
    case Kind::numberedList:
        return list(ListKind::numbered, text, selection);
    case Kind::taskItem:
        return list(ListKind::task, text, selection);
    case Kind::quote:
        return list(ListKind::quote, text, selection);
    case Kind::codeBlock:
        return toggleCodeBlock(text, selection);
    case Kind::insertTable:
        return insertTable(text, selection);
    case Kind::horizontalRule:
        return insertRule(text, selection);
    case Kind::indent:
        return shiftLines(text, selection, false, false);
    case Kind::outdent:
        return shiftLines(text, selection, true, false);
    }
    return std::nullopt;
}

std::optional<TextEdit> newline(View text, TextRange selection)
{
    selection = clamped(text, selection);
    if (selection.length > 0)
        return std::nullopt;
    const TextRange line = selectedBlock(text, { selection.location, 0 });
    const Line parsed = parse(text.substr(line.location, line.length));
    const auto kind = listKind(parsed.marker);
    if (!kind)
        return std::nullopt;
    // Return on an item without content ends the list: indent and marker go, while the line's
    // break stays.
    if (trimmedSpacesAndTabs(parsed.content).empty())
        return TextEdit { line, u"", { line.location, 0 } };
    String next;
    switch (*kind) {
    case ListKind::bullet:
        // Keeps the bullet character in use, so a "*" list goes on with "*".
        next = String(1, parsed.marker.front()) + u" ";
        break;
    case ListKind::task:
        next = String(1, parsed.marker.front()) + u" [ ] ";
        break;
    case ListKind::quote:
        next = u"> ";
        break;
    case ListKind::numbered: {
        std::size_t digits = 0;
        long long value = leadingNumber(parsed.marker, digits);
        // After "3) x" comes "4) ", with the delimiter copied from the current marker.
        next = decimal(value + 1);
        if (digits < parsed.marker.size())
            next += parsed.marker[digits];
        next += u" ";
        break;
    }
    }
    const std::size_t end = line.end();
    const View nl = (end < text.size() && text[end] == u'\r') ? u"\r\n" : u"\n";
    String inserted = String(nl) + parsed.indent + next;
    // Inserting at the caret carries any text after it into the new item.
    return TextEdit { { selection.location, 0 }, inserted, { selection.location + inserted.size(), 0 } };
}

// Clamps here because this path does not go through apply, and touches list items only.
std::optional<TextEdit> listTab(View text, TextRange selection, bool outdent)
{
    return shiftLines(text, clamped(text, selection), outdent, true);
}

}
