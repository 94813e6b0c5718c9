/*
 * Writes a sequence of inline elements as Markdown text. inlines() walks the sequence, escapes
 * plain text, and recurses into styled content, whose result wrap() puts between markers. Nesting
 * depth is passed down as two counters that choose between asterisks and underscores, while the
 * output written so far tells whether a text stands at the start of a line and needs block markers
 * escaped. inlineText() gives the same sequence as unescaped plain text, which inlines() compares
 * with a link's target to choose the short link form.
 */
#include <ImportKit/MarkdownWriter.h>

#include "UnicodePrivate.h"

#include <algorithm>
#include <cstdio>

namespace ostrel {

namespace {

using Inline = MarkdownDocument::Inline;

// The search runs over the input and not over what was written, so turning one backslash into two
// does not find its own output again. `from` must not be empty: an empty match would leave `start`
// in place and the loop would not end.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        std::size_t found = text.find(from, start);
        if (found == std::string_view::npos)
            break;
        out.append(text.substr(start, found - start));
        out.append(to);
        start = found + from.size();
    }
    out.append(text.substr(start));
    return out;
}

// Ends the line `out` is on with `lineEnd`, its trailing blanks dropped. Only the last line can
// end in blanks and a character never spans a line feed, so only the last line is looked at:
// a paragraph of many breaks stays linear.
void endLine(std::string& out, std::string_view lineEnd)
{
    std::size_t lineStart = out.rfind('\n');
    lineStart = lineStart == std::string::npos ? 0 : lineStart + 1;
    // With "a\nb  " and a backslash break as `lineEnd`, the last line starts at 2, is cut to "b",
    // and the result is "a\nb\\\n".
    out.resize(lineStart + MarkdownWriter::trimTrailingBlanks(std::string_view(out).substr(lineStart)).size());
    out += lineEnd;
}

// Inserts `insertion` at each of the given byte offsets (ascending).
std::string insertAt(std::string_view text, const std::vector<std::size_t>& offsets, std::string_view insertion)
{
    std::string out;
    out.reserve(text.size() + offsets.size() * insertion.size());
    std::size_t start = 0;
    for (std::size_t offset : offsets) {
        out.append(text.substr(start, offset - start));
        out.append(insertion);
        start = offset;
    }
    out.append(text.substr(start));
    return out;
}

// Puts a backslash before the start of each match. The offsets are gathered on the unchanged text
// first, since each insertion would shift those after it.
std::string backslashBefore(std::string_view text, const importText::Pattern& pattern)
{
    std::vector<std::size_t> offsets;
    for (auto [begin, end] : pattern.matches(text, 0))
        offsets.push_back(begin);
    return insertAt(text, offsets, "\\");
}

bool isBlankOrLineFeed(std::string_view character) { return character == " " || character == "\t" || character == "\n"; }

bool isASCIIAlphanumeric(std::string_view character)
{
    // The length test turns away multi-byte characters and letters carrying a combining mark. The
    // cast is needed because isalnum is undefined for negative values other than EOF.
    return character.size() == 1 && std::isalnum(static_cast<unsigned char>(character[0]));
}

std::string titlePart(const std::optional<std::string>& title)
{
    if (!title || title->empty())
        return {};
    // Backslashes are doubled before quotes are escaped; the other way round, the backslashes
    // added for the quotes would be doubled and the quotes would end the title early.
    return " \"" + replaceAll(replaceAll(*title, "\\", "\\\\"), "\"", "\\\"") + "\"";
}

// The shortest run of backticks that the code does not contain.
std::string codeFence(std::string_view code)
{
    std::string fence = "`";
    while (code.find(fence) != std::string_view::npos)
        fence += '`';
    return fence;
}

// Backslashes do not escape inside a code span, so the text is kept as it is and the fence adapts
// instead. A backtick at either end needs a space to keep it off the fence: "`a" becomes "`` `a
// ``". Code with a space at both ends is padded too, because a reader strips one space from each
// side; it does not do so for code of spaces alone, which therefore gets no padding.
std::string writeCode(std::string_view code)
{
    if (code.empty())
        return {};
    std::string fence = codeFence(code);
    bool pad = code.front() == '`' || code.back() == '`'
        || (code.front() == ' ' && code.back() == ' ' && code.find_first_not_of(' ') != std::string_view::npos);
    std::string space = pad ? " " : "";
    return fence + space + std::string(code) + space + fence;
}

// `styled` is the case held by `element`. If the last element of `out` is of the same case it
// takes over the content, otherwise the whole element is appended.
template<typename Case> void mergeInto(std::vector<Inline>& out, const Inline& element, const Case& styled)
{
    if (!out.empty()) {
        if (auto* previous = out.back().as<Case>()) {
            previous->content.insert(previous->content.end(), styled.content.begin(), styled.content.end());
            return;
        }
    }
    out.push_back(element);
}

// Whether two neighbours are styled alike, which mergeAdjacent would join.
bool hasAlikeStyledNeighbours(const std::vector<Inline>& inlines)
{
    auto styled = [](const Inline& element) {
        return element.as<Inline::Strong>() || element.as<Inline::Emphasis>() || element.as<Inline::Strikethrough>();
    };
    for (std::size_t index = 1; index < inlines.size(); ++index) {
        // Equal storage indexes mean the same case, so testing one of the two for being styled is
        // enough.
        if (styled(inlines[index]) && inlines[index].storage.index() == inlines[index - 1].storage.index())
            return true;
    }
    return false;
}

// Calls containsBreak, which calls this again for each nested element, so the pair searches the
// tree to its full depth.
template<typename Case> bool breakInside(const Inline& element)
{
    const Case* styled = element.as<Case>();
    return styled && MarkdownWriter::containsBreak(styled->content);
}

// Styled content of blanks only is written as those blanks: escaped as a line start it would
// turn into a character reference and keep its markers around nothing visible.
std::optional<std::string> blanksOnly(const std::vector<Inline>& content)
{
    // Empty content gives an empty string and not nullopt, so a styled element with nothing in it
    // writes nothing instead of a bare pair of markers.
    std::string blanks;
    for (const Inline& element : content) {
        const auto* text = element.as<Inline::Text>();
        if (!text || text->text.find_first_not_of(" \t") != std::string::npos)
            return std::nullopt;
        blanks += text->text;
    }
    return blanks;
}

template<typename Case> const std::vector<Inline>* styledContent(const Inline& element)
{
    const Case* styled = element.as<Case>();
    return styled ? &styled->content : nullptr;
}

// nullopt means either that the element is not strong, emphasised or struck through, or that it
// holds something other than blanks. In both cases inlines() goes on to its later branches.
std::optional<std::string> blankStyledText(const Inline& element)
{
    const std::vector<Inline>* content = styledContent<Inline::Strong>(element);
    if (!content)
        content = styledContent<Inline::Emphasis>(element);
    if (!content)
        content = styledContent<Inline::Strikethrough>(element);
    return content ? blanksOnly(*content) : std::nullopt;
}

// The part before the colon must have 2 to 32 characters, as CommonMark asks of an autolink
// scheme, so a target such as "c:/x" is refused.
const importText::Pattern& autolinkPattern()
{
    // Control characters cannot stand in an autolink; such targets take the bracket form.
    static const importText::Pattern pattern("^[A-Za-z][A-Za-z0-9+.-]{1,31}:[^\\s<>\\x{00}-\\x{1F}\\x{7F}]*$");
    return pattern;
}

bool needsPercentEncoding(char32_t codePoint)
{
    return codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint <= 0x9F) || codePoint == '\\'
        || importText::isWhitespace(codePoint);
}

}

// Joins neighbours at this level only: strong "a" and strong "b" become one strong element holding
// both, where writing them apart would give "**a****b**". Neighbours that meet inside the joined
// content are dealt with when inlines() recurses into it.
std::vector<Inline> MarkdownWriter::mergeAdjacent(const std::vector<Inline>& inlines)
{
    std::vector<Inline> out;
    out.reserve(inlines.size());
    for (const Inline& element : inlines) {
        if (const auto* strong = element.as<Inline::Strong>())
            mergeInto(out, element, *strong);
        else if (const auto* emphasis = element.as<Inline::Emphasis>())
            mergeInto(out, element, *emphasis);
        else if (const auto* strike = element.as<Inline::Strikethrough>())
            mergeInto(out, element, *strike);
        else
            out.push_back(element);
    }
    return out;
}

std::string MarkdownWriter::inlines(const std::vector<Inline>& sequence, bool singleLine, bool inTable, int emphasisDepth,
    int strongDepth)
{
    // Copied only when something is to be joined: a paragraph can hold millions of inlines.
    std::vector<Inline> joinedCopy;
    if (hasAlikeStyledNeighbours(sequence))
        joinedCopy = mergeAdjacent(sequence);
    // Joining a sequence that has alike neighbours leaves at least one element, so an empty copy
    // means that no copy was made.
    const std::vector<Inline>& merged = joinedCopy.empty() ? sequence : joinedCopy;
    // Markers alternate with depth so that nested runs of one style stay distinct: emphasis on "b"
    // inside emphasis on "a b" is written "*a _b_*".
    std::string emphasisMarker = emphasisDepth % 2 == 0 ? "*" : "_";
    std::string strongMarker = strongDepth % 2 == 0 ? "**" : "__";
    std::string out;
    for (std::size_t index = 0; index < merged.size(); ++index) {
        const Inline& element = merged[index];
        if (const auto* text = element.as<Inline::Text>()) {
            // Neighbouring texts are joined before escaping because the escapes look at more than
            // one character: "~" followed by "~" in the next element has to be seen as "~~", and
            // "&" followed by "amp;" as a reference.
            std::string joined = text->text;
            while (index + 1 < merged.size() && merged[index + 1].as<Inline::Text>())
                joined += merged[++index].as<Inline::Text>()->text;
            // `out` belongs to this call, so text that opens a styled run or a link is also
            // treated as standing at a line start.
            bool atLineStart = out.empty() || out.back() == '\n';
            out += escape(joined, atLineStart);
        } else if (const auto* code = element.as<Inline::Code>()) {
            out += writeCode(code->text);
        } else if (auto blanks = blankStyledText(element)) {
            out += *blanks;
        } else if (const auto* strong = element.as<Inline::Strong>()) {
            out += wrap(inlines(strong->content, singleLine, inTable, emphasisDepth, strongDepth + 1), strongMarker);
        } else if (const auto* emphasis = element.as<Inline::Emphasis>()) {
            out += wrap(inlines(emphasis->content, singleLine, inTable, emphasisDepth + 1, strongDepth), emphasisMarker);
        } else if (const auto* strike = element.as<Inline::Strikethrough>()) {
            out += wrap(inlines(strike->content, singleLine, inTable, emphasisDepth, strongDepth), "~~");
        } else if (const auto* superscript = element.as<Inline::Superscript>()) {
            out += "<sup>" + inlines(superscript->content, singleLine, inTable, emphasisDepth, strongDepth) + "</sup>";
        } else if (const auto* subscript = element.as<Inline::Subscript>()) {
            out += "<sub>" + inlines(subscript->content, singleLine, inTable, emphasisDepth, strongDepth) + "</sub>";
        } else if (const auto* note = element.as<Inline::NoteReference>()) {
            out += "<sup>" + std::to_string(note->number) + "</sup>";
        } else if (const auto* link = element.as<Inline::Link>()) {
            // An exclamation mark right before a link would make it an image. The backslash goes
            // before the mark, so "Hi!" is turned into "Hi\\!" ahead of the bracket; a mark that
            // already has one is left alone.
            if (out.ends_with('!') && !out.ends_with("\\!"))
                out.insert(out.size() - 1, "\\");
            std::string content = inlines(link->content, singleLine, inTable, 0, 0);
            if (!link->title && inlineText(link->content) == link->href && autolinkPattern().matchesWhole(link->href))
                out += "<" + link->href + ">";
            else
                out += "[" + content + "](" + destination(link->href) + titlePart(link->title) + ")";
        } else if (const auto* picture = element.as<MarkdownDocument::Image>()) {
            out += image(*picture);
        } else if (element.as<Inline::LineBreak>()) {
            // Tested before singleLine because table cells are written with both flags set and can
            // keep the break as a tag.
            if (inTable)
                out += "<br>";
            else if (singleLine)
                out += " ";
            else
                endLine(out, "\\\n");
        } else if (element.as<Inline::SoftBreak>()) {
            if (singleLine)
                out += " ";
            else
                endLine(out, "\n");
        }
    }
    return out;
}

std::string MarkdownWriter::image(const Document::Image& picture)
{
    // The alternative text follows "![", so it cannot open a block and is escaped as mid-line
    // text.
    return "![" + escape(picture.alt, false) + "](" + destination(picture.src) + titlePart(picture.title) + ")";
}

std::string MarkdownWriter::destination(std::string_view target)
{
    // Control characters, white space and backslashes would end the destination, break it over
    // lines or be read as escapes; percent-encoded they reach the link unchanged in meaning.
    std::string encoded;
    encoded.reserve(target.size());
    importText::forEachCodePoint(target, [&](char32_t codePoint, std::size_t offset, std::size_t length) {
        if (!needsPercentEncoding(codePoint)) {
            encoded.append(target.substr(offset, length));
            return;
        }
        // Each byte of the UTF-8 sequence is encoded by itself: U+0085 becomes "%C2%85". The cast
        // keeps bytes from 0x80 up from being sign-extended into longer hex, which would not fit
        // the buffer of a percent sign, two digits and the terminator.
        for (std::size_t k = 0; k < length; ++k) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(target[offset + k]));
            encoded += hex;
        }
    });
    // Parentheses could end the bare form too early, so such targets are put in angle brackets:
    // "a(b)" becomes "<a(b)>". Angle brackets within the target would close that form in turn and
    // are percent-encoded: "a<b" becomes "<a%3Cb>".
    if (encoded.find_first_of("()<>") == std::string::npos)
        return encoded;
    return "<" + replaceAll(replaceAll(encoded, "<", "%3C"), ">", "%3E") + ">";
}

// Looks through styled runs, superscripts, subscripts and links. block() relies on it to decide
// whether a heading needs the form that can span lines.
bool MarkdownWriter::containsBreak(const std::vector<Inline>& sequence)
{
    return std::any_of(sequence.begin(), sequence.end(), [](const Inline& element) {
        return element.as<Inline::LineBreak>() || element.as<Inline::SoftBreak>() || breakInside<Inline::Strong>(element)
            || breakInside<Inline::Emphasis>(element) || breakInside<Inline::Strikethrough>(element)
            || breakInside<Inline::Superscript>(element) || breakInside<Inline::Subscript>(element)
            || breakInside<Inline::Link>(element);
    });
}

// Markers next to a blank on their inner side do not open or close emphasis, so blanks and line
// feeds at the ends are moved outside: "a " with "**" becomes "**a** ". Content without a visible
// character is returned with no markers.
std::string MarkdownWriter::wrap(std::string_view content, std::string_view marker)
{
    importText::CharacterWalk walk(content);
    std::optional<std::string_view> first;
    while ((first = walk.next()) && isBlankOrLineFeed(*first)) { }
    if (!first)
        return std::string(content);
    std::size_t coreBegin = std::size_t(first->data() - content.data());
    // The end of the first visible character is the fallback. The walk has already passed that
    // character from the front, so when it is the sole visible one the backward loop does not meet
    // it.
    std::size_t coreEnd = walk.front();
    while (auto last = walk.previous()) {
        if (!isBlankOrLineFeed(*last)) {
            coreEnd = std::size_t(last->data() + last->size() - content.data());
            break;
        }
    }
    return std::string(content.substr(0, coreBegin)) + std::string(marker) + std::string(content.substr(coreBegin, coreEnd - coreBegin))
        + std::string(marker) + std::string(content.substr(coreEnd));
}

// Line feeds are not trimmed, and text of blanks alone gives an empty string.
std::string MarkdownWriter::trimTrailingBlanks(std::string_view text)
{
    importText::CharacterWalk walk(text);
    while (auto last = walk.previous()) {
        if (*last != " " && *last != "\t")
            return std::string(text.substr(0, std::size_t(last->data() + last->size() - text.data())));
    }
    return {};
}

// An underscore is left bare between two ASCII letters or digits, where it cannot open or close
// emphasis: "snake_case" stays as it is. In "a__b" each underscore has the other as a neighbour,
// so both are escaped. The walk keeps one character behind and one ahead for this test.
std::string MarkdownWriter::escapeUnderscores(std::string_view text)
{
    importText::CharacterWalk walk(text);
    std::string out;
    out.reserve(text.size() + 8);
    std::optional<std::string_view> previous;
    std::optional<std::string_view> current = walk.next();
    while (current) {
        std::optional<std::string_view> following = walk.next();
        if (current->starts_with('_')) {
            // An underscore carrying a combining mark is still an emphasis delimiter.
            bool inWord = *current == "_" && previous && following && isASCIIAlphanumeric(*previous)
                && isASCIIAlphanumeric(*following);
            if (!inWord)
                out += '\\';
        }
        out.append(*current);
        previous = current;
        current = following;
    }
    return out;
}

// The order of steps matters. Backslashes are doubled first, since the later steps add backslashes
// that must stay single. The block patterns come last and look at the text as it will be written,
// so they apply to its start alone.
std::string MarkdownWriter::escape(std::string_view text, bool atLineStart)
{
    static const importText::Pattern htmlStart("<(?=[A-Za-z/!?])");
    static const importText::Pattern reference("&(?=#?[A-Za-z0-9]+;)");
    static const importText::Pattern blockMarker("([ \\t]*)(#{1,6}(?=\\s|$)|>|[-+](?=\\s|$)|=+(?=\\n|$)|-+(?=\\n|$))");
    static const importText::Pattern listNumber("([ \\t]*)(\\d+)(?=[.)](\\s|$))");

    std::string out = replaceAll(text, "\\", "\\\\");
    std::string marked;
    marked.reserve(out.size());
    for (char c : out) {
        if (c == '`' || c == '*' || c == '[' || c == ']')
            marked += '\\';
        marked += c;
    }
    // A single tilde is left alone; the pair is what opens a strikethrough.
    out = replaceAll(marked, "~~", "\\~\\~");
    out = backslashBefore(out, htmlStart);
    out = backslashBefore(out, reference);
    out = escapeUnderscores(out);
    // Carriage returns end lines in markdown as line feeds do, so they are written as
    // references too; otherwise they would turn into line feeds when the text is normalised.
    out = replaceAll(out, "\r\n", "&#10;");
    // The two-character line end was replaced just before, so it yields one reference and not two.
    // These replacements follow the reference pattern, which would otherwise put a backslash
    // before the ampersands written here.
    out = replaceAll(out, "\r", "&#10;");
    out = replaceAll(out, "\n", "&#10;");
    if (!atLineStart)
        return out;
    // Markdown drops blanks at the start of a paragraph line or takes them as indentation. Making
    // the first one a reference protects those after it: two spaces and "a" become "&#32; a".
    if (out.starts_with(' '))
        out = "&#32;" + out.substr(1);
    else if (out.starts_with('\t'))
        out = "&#9;" + out.substr(1);
    // The backslash goes before the marker: "# a" becomes "\\# a", while "-5" is untouched because
    // no white space follows the hyphen. Asterisks were escaped above and need no case here.
    if (auto marker = blockMarker.prefixMatch(out, 2))
        out.insert(marker->first, "\\");
    // A digit cannot be escaped in Markdown, so the backslash goes after the number and before its
    // delimiter: "1. a" becomes "1\\. a".
    if (auto number = listNumber.prefixMatch(out, 2))
        out.insert(number->second, "\\");
    return out;
}

// Flattens the sequence without escaping: images give their alternative text, note references
// their number and breaks a space. The last branch takes each remaining case to have `content` and
// recurses, so a new case without that field fails to compile until it gets its own branch.
std::string inlineText(const std::vector<MarkdownDocument::Inline>& sequence)
{
    std::string out;
    for (const Inline& element : sequence) {
        element.visit(
            [&](const auto& value) {
                using Case = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<Case, Inline::Text> || std::is_same_v<Case, Inline::Code>)
                    out += value.text;
                else if constexpr (std::is_same_v<Case, MarkdownDocument::Image>)
                    out += value.alt;
                else if constexpr (std::is_same_v<Case, Inline::NoteReference>)
                    out += std::to_string(value.number);
                else if constexpr (std::is_same_v<Case, Inline::LineBreak> || std::is_same_v<Case, Inline::SoftBreak>)
                    out += ' ';
                else
                    out += inlineText(value.content);
            });
    }
    return out;
}

}
