#include <RenderKit/TextStatistics.h>

#include "TextPrivate.h"

#include <RenderKit/FrontMatter.h>

#include <PlatformKit/Text.h>

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

namespace {

struct Replacement {
    std::unique_ptr<icu::RegexPattern> pattern;
    icu::UnicodeString with;
    // Every match holds one of these: a line without any is left as it is, unmatched.
    std::u16string_view needs;
};

// Compiled once per process; patterns are immutable and shared between threads.
struct StatisticsPatterns {
    std::vector<Replacement> stripping;
    std::unique_ptr<icu::RegexPattern> heading;
    std::unique_ptr<icu::RegexPattern> quote;
    std::unique_ptr<icu::RegexPattern> list;

    StatisticsPatterns()
    {
        auto add = [&](const char* source, const char* with, std::u16string_view needs) {
            stripping.push_back({ render::compilePattern(source), icu::UnicodeString::fromUTF8(with), needs });
        };
        add(R"(!\[([^\]]*)\]\([^)]*\))", "$1", u"[");
        add(R"(\[([^\]]*)\](?:\([^)]*\)|\[[^\]]*\]))", "$1", u"[");
        add(R"(<((?:https?|mailto):[^>]+)>)", "$1", u"<");
        add(R"(</?[A-Za-z][^>]*>)", "", u"<");
        add(R"(\*\*|__|~~|[*`]|(?<!\w)_|_(?!\w))", "", u"*_~`");
        heading = render::compilePattern(R"(^#{1,6}(?:\s+|$))");
        quote = render::compilePattern(R"(^>\s?)");
        list = render::compilePattern(R"(^(?:[-*+]|\d{1,9}[.)])\s+(?:\[[ xX]\]\s+)?)");
    }
};

const StatisticsPatterns& statisticsPatterns()
{
    // Never destroyed: a count may still run on a worker while statics are torn down at exit.
    static const auto& shared = *new StatisticsPatterns;
    return shared;
}

// The length of the match of `pattern` at the start of `text`, if it matches there. `mayStart` says
// whether the first unit can begin a match: a matcher made for each line of a long text cost more
// than the rest of the count.
template<class MayStart>
std::optional<int32_t> prefixMatch(const icu::RegexPattern* pattern, const icu::UnicodeString& text, MayStart mayStart)
{
    if (!pattern || text.isEmpty() || !mayStart(text.char32At(0)))
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher->lookingAt(status) || U_FAILURE(status))
        return std::nullopt;
    return matcher->end(status);
}

icu::UnicodeString stripped(icu::UnicodeString text)
{
    for (const auto& replacement : statisticsPatterns().stripping) {
        // Most lines hold no markup at all: a matcher over each costs more than the rest of the count.
        const bool mayMatch = std::any_of(replacement.needs.begin(), replacement.needs.end(),
            [&](char16_t unit) { return text.indexOf(unit) >= 0; });
        if (!replacement.pattern || !mayMatch)
            continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(replacement.pattern->matcher(text, status));
        if (U_FAILURE(status))
            continue;
        icu::UnicodeString result = matcher->replaceAll(replacement.with, status);
        if (U_SUCCESS(status))
            text = result;
    }
    return text;
}

bool isHorizontalSpace(UChar32 scalar)
{
    // Below U+0080 the only space separator is the space itself.
    if (scalar < 0x80)
        return scalar == '\t' || scalar == ' ';
    return u_charType(scalar) == U_SPACE_SEPARATOR;
}

// Unicode's White_Space, most of a text's scalars answered without a property look-up.
bool isWhiteSpace(UChar32 scalar)
{
    if (scalar < 0x80)
        return scalar == ' ' || (scalar >= '\t' && scalar <= '\r');
    return u_isUWhiteSpace(scalar);
}

icu::UnicodeString trimmed(const icu::UnicodeString& text)
{
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && isHorizontalSpace(text.char32At(start)))
        start = text.moveIndex32(start, 1);
    while (end > start) {
        int32_t previous = text.moveIndex32(end, -1);
        if (!isHorizontalSpace(text.char32At(previous)))
            break;
        end = previous;
    }
    return icu::UnicodeString(text, start, end - start);
}

bool isWordScalar(UChar32 scalar)
{
    if (scalar < 0x80)
        return (scalar >= 'a' && scalar <= 'z') || (scalar >= 'A' && scalar <= 'Z') || (scalar >= '0' && scalar <= '9');
    int8_t type = u_charType(scalar);
    return U_MASK(type) & (U_GC_L_MASK | U_GC_N_MASK);
}

struct Counter {
    int words = 0;
    int characters = 0;
    int paragraphs = 0;

    void addPiece(const icu::UnicodeString& piece)
    {
        auto text = trimmed(piece);
        std::string utf8;
        text.toUTF8String(utf8);
        characters += static_cast<int>(graphemeCount(utf8));

        bool inPart = false;
        bool partHasWord = false;
        for (int32_t index = 0; index < text.length(); index = text.moveIndex32(index, 1)) {
            UChar32 scalar = text.char32At(index);
            if (isWhiteSpace(scalar)) {
                if (inPart && partHasWord)
                    ++words;
                inPart = false;
                partHasWord = false;
                continue;
            }
            inPart = true;
            partHasWord = partHasWord || isWordScalar(scalar);
        }
        if (inPart && partHasWord)
            ++words;
    }
};

// Calls `body` with each line of `text`, one at a time, each converted alone: a list of every line
// of a long document held hundreds of megabytes, and the whole text converted at once held twice
// its size again. Lines end at LF, VT, FF, CR, CRLF (one break), NEL, LS and PS.
template<class Body>
void forEachLine(std::string_view text, Body&& body)
{
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const auto line = [&](std::size_t from, std::size_t to) {
        body(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data() + from, static_cast<int32_t>(to - from))));
    };
    std::size_t start = 0;
    std::size_t index = 0;
    const std::size_t length = text.size();
    while (index < length) {
        std::size_t breakLength = 0;
        if (byte(index) >= 0x0A && byte(index) <= 0x0D)
            breakLength = byte(index) == 0x0D && index + 1 < length && byte(index + 1) == 0x0A ? 2 : 1;
        else if (byte(index) == 0xC2 && index + 1 < length && byte(index + 1) == 0x85)
            breakLength = 2;
        else if (byte(index) == 0xE2 && index + 2 < length && byte(index + 1) == 0x80 && (byte(index + 2) == 0xA8 || byte(index + 2) == 0xA9))
            breakLength = 3;
        if (!breakLength) {
            ++index;
            continue;
        }
        line(start, index);
        index += breakLength;
        start = index;
    }
    line(start, length);
}

bool isThematicBreak(const icu::UnicodeString& line)
{
    // Only a line whose first mark is one of the break's can be one: most lines are turned away
    // before they are copied.
    int32_t start = 0;
    while (start < line.length() && isWhiteSpace(line.char32At(start)))
        start = line.moveIndex32(start, 1);
    if (start == line.length())
        return false;
    const char16_t mark = line.charAt(start);
    if (mark != '-' && mark != '*' && mark != '_' && mark != '=')
        return false;
    icu::UnicodeString compact;
    for (int32_t index = 0; index < line.length(); index = line.moveIndex32(index, 1)) {
        UChar32 scalar = line.char32At(index);
        if (!isWhiteSpace(scalar))
            compact.append(scalar);
    }
    if (compact.length() <= 2)
        return false;
    for (int32_t index = 0; index < compact.length(); ++index) {
        if (compact.charAt(index) != mark)
            return false;
    }
    return true;
}

bool isDelimiterRow(const icu::UnicodeString& line)
{
    if (line.indexOf(u'-') < 0)
        return false;
    for (int32_t index = 0; index < line.length(); ++index) {
        char16_t unit = line.charAt(index);
        if (unit != '|' && unit != ':' && unit != '-' && unit != ' ')
            return false;
    }
    return true;
}

}

TextStatistics::TextStatistics(std::string_view markdown)
{
    const std::string_view text = markdown.substr(FrontMatter::bodyStart(markdown));

    Counter counter;
    std::optional<icu::UnicodeString> openFence;
    bool inParagraph = false;
    bool inTable = false;
    bool tableStarted = false;

    forEachLine(text, [&](const icu::UnicodeString& rawLine) {
        icu::UnicodeString line = trimmed(rawLine);
        if (openFence) {
            bool closes = line.startsWith(*openFence);
            for (int32_t index = 0; closes && index < line.length(); ++index)
                closes = line.charAt(index) == openFence->charAt(0);
            if (closes)
                openFence.reset();
            else
                counter.addPiece(line);
            return;
        }
        if (line.startsWith(u"```") || line.startsWith(u"~~~")) {
            openFence = icu::UnicodeString(line, 0, 3);
            counter.paragraphs += 1;
            inParagraph = inTable = tableStarted = false;
            return;
        }
        if (line.isEmpty()) {
            inParagraph = inTable = tableStarted = false;
            return;
        }
        if (isThematicBreak(line)) {
            inParagraph = false;
            return;
        }
        if (line.startsWith(u"[") && line.indexOf(u"]:") >= 0) {
            inParagraph = false;
            return;
        }
        if (line.startsWith(u"|") || inTable) {
            bool beginsWithPipe = line.startsWith(u"|");
            bool continuing = !beginsWithPipe || tableStarted;
            if (isDelimiterRow(line)) {
                tableStarted = continuing;
                return;
            }
            if (!continuing)
                counter.paragraphs += 1;
            tableStarted = inTable = beginsWithPipe;
            icu::UnicodeString cells(line);
            cells.findAndReplace(u"|", u" ");
            counter.addPiece(cells);
            return;
        }

        const auto& shared = statisticsPatterns();
        if (auto headingEnd = prefixMatch(shared.heading.get(), line, [](UChar32 first) { return first == '#'; })) {
            counter.paragraphs += 1;
            counter.addPiece(stripped(icu::UnicodeString(line, *headingEnd)));
            inParagraph = inTable = tableStarted = false;
            return;
        }
        icu::UnicodeString rest(line);
        while (auto quoteEnd = prefixMatch(shared.quote.get(), rest, [](UChar32 first) { return first == '>'; })) {
            if (*quoteEnd == 0)
                break;
            rest = icu::UnicodeString(rest, *quoteEnd);
        }
        // The pattern's \d is any decimal digit, as u_isdigit() takes it.
        const auto mayStartList = [](UChar32 first) { return first == '-' || first == '*' || first == '+' || u_isdigit(first); };
        if (auto listEnd = prefixMatch(shared.list.get(), rest, mayStartList)) {
            rest = icu::UnicodeString(rest, *listEnd);
            counter.paragraphs += 1;
        } else if (!inParagraph) {
            counter.paragraphs += 1;
        }
        counter.addPiece(stripped(rest));
        inParagraph = true;
        inTable = tableStarted = false;
    });

    words = counter.words;
    characters = counter.characters;
    paragraphs = counter.paragraphs;
}

}
