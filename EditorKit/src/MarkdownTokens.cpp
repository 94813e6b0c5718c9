/*
 * Turns a line of Markdown source into spans that mark its headings, code, links, emphasis and
 * markers, and finds the lines of a text that open or close fenced blocks. The parts meet in the
 * caller: fences() scans the text, isInFence() looks up a line's start in that result, and spans()
 * takes the answer as a flag because it remembers nothing of earlier lines. Offsets count UTF-16
 * units from the start of the text handed in.
 */
#include <EditorKit/MarkdownTokens.h>

#include "DelimiterRunsPrivate.h"
#include "InlineMatchesPrivate.h"
#include "TextLinesPrivate.h"

#include <unicode/regex.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace ostrel::MarkdownTokens {

namespace {

using View = std::u16string_view;
using Kind = SourceSpan::Kind;

struct Patterns {
    std::unique_ptr<icu::RegexPattern> heading;
    std::unique_ptr<icu::RegexPattern> quote;
    std::unique_ptr<icu::RegexPattern> list;
};

std::unique_ptr<icu::RegexPattern> compile(const char16_t* source)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(source), 0, status));
    // A pattern that does not compile becomes null, which firstMatch() takes as no match, so its
    // marker goes missing and the rest still works.
    return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

const Patterns& patterns()
{
    // Compiled once, on first use; the matchers that hold search state are made anew for each
    // search.
    static const Patterns compiled {
        compile(u"^ {0,3}(#{1,6})(?: |$)"),
        compile(u"^ {0,3}(>+)"),
        compile(u"^\\s*([-*+]|\\d{1,9}[.)])(?= )"),
    };
    return compiled;
}

struct Match {
    TextRange whole;
    TextRange group1;
};

TextRange groupRange(icu::RegexMatcher& matcher, int group)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t start = matcher.start(group, status);
    int32_t end = matcher.end(group, status);
    // ICU reports -1 for a group that took no part in the match; that becomes an empty range.
    if (U_FAILURE(status) || start < 0)
        return {};
    return { std::size_t(start), std::size_t(end - start) };
}

std::optional<Match> firstMatch(const icu::RegexPattern* pattern, const icu::UnicodeString& input)
{
    if (!pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    return Match { groupRange(*matcher, 0), groupRange(*matcher, 1) };
}

View trimmedSpacesAndTabs(View text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

// Whether `range` shares a unit with one of `ranges` (ascending and disjoint).
bool touchesAny(const TextRange& range, const std::vector<TextRange>& ranges)
{
    // Binary search for the first range that ends after `range` starts. Later ones begin further
    // on, so if this one does not intersect, none does. For {5,3} against {0,2} and {4,2}, the
    // first ends at 2 and is passed over, and the second ends at 6 and intersects.
    auto after = std::partition_point(ranges.begin(), ranges.end(), [&](const TextRange& other) { return other.end() <= range.location; });
    return after != ranges.end() && after->intersects(range);
}

}

std::vector<SourceSpan> spans(View text, TextRange lineRange, bool inFence)
{
    std::vector<SourceSpan> result;
    // The location is clamped first: the subtraction below would wrap around if it lay past the
    // end of the text.
    lineRange.location = std::min(lineRange.location, text.size());
    lineRange.length = std::min(lineRange.length, text.size() - lineRange.location);
    const View line = text.substr(lineRange.location, lineRange.length);
    const std::size_t offset = lineRange.location;
    auto add = [&](TextRange range, Kind kind) {
        result.push_back({ { range.location + offset, range.length }, kind });
    };
    // Fenced text gets one code span and no inline parsing. isInFence() counts a closing fence
    // line as outside, so the prefix tests are what colour such a line.
    if (inFence || line.starts_with(u"```") || line.starts_with(u"~~~") || trimmedSpacesAndTabs(line).starts_with(u"```")) {
        if (!line.empty())
            add({ 0, line.size() }, Kind::code);
        return result;
    }
    const Patterns& p = patterns();
    // Aliases the line's units without copying them, so `line` has to outlive `input`.
    const icu::UnicodeString input(false, line.data(), int32_t(line.size()));
    if (auto heading = firstMatch(p.heading.get(), input)) {
        // For "## Title" this gives heading {0,8} and then marker {0,2}. Returning here leaves a
        // heading without inline spans.
        add({ 0, line.size() }, Kind::heading);
        add(heading->group1, Kind::marker);
        return result;
    }
    if (auto quote = firstMatch(p.quote.get(), input))
        add(quote->group1, Kind::marker);
    // The lookahead demands a space after the marker but keeps it out: "12. item" gives {0,3}.
    if (auto list = firstMatch(p.list.get(), input))
        add(list->group1, Kind::listMarker);

    // Code comes first because links and delimiter runs that touch a code span are dropped below.
    const std::vector<TextRange> codeRanges = codeSpans(line);
    for (const auto& code : codeRanges)
        add(code, Kind::code);
    for (const auto& link : links(line)) {
        if (touchesAny(link.whole, codeRanges))
            continue;
        add(link.text, Kind::link);
        add(link.target, Kind::linkTarget);
    }
    auto runs = [&](const std::vector<DelimiterRun>& found, Kind kind) {
        for (const auto& run : found) {
            if (touchesAny(run.whole, codeRanges))
                continue;
            add(run.whole, kind);
            // For "**bold**" the run is {0,8} with delimiter length 2, so the markers are {0,2}
            // and {6,2}.
            add({ run.whole.location, run.delimiterLength }, Kind::marker);
            add({ run.whole.end() - run.delimiterLength, run.delimiterLength }, Kind::marker);
        }
    };
    runs(strongRuns(line), Kind::strong);
    runs(emphasisRuns(line), Kind::emphasis);
    return result;
}

std::vector<std::size_t> fences(View text)
{
    std::vector<std::size_t> starts;
    for (View fence : { View(u"```"), View(u"~~~") }) {
        std::size_t from = 0;
        while (from < text.size()) {
            std::size_t found = text.find(fence, from);
            if (found == View::npos)
                break;
            TextLine line = lineAt(text, found);
            const std::size_t lead = found - line.start;
            // Up to three spaces may stand before a fence; any other unit before it makes it
            // ordinary text.
            if (lead <= 3 && std::all_of(text.begin() + line.start, text.begin() + found, [](char16_t unit) { return unit == u' '; }))
                starts.push_back(line.start);
            if (line.end <= found)
                break;
            // Going on from the next line means that the first occurrence on a line decides for
            // that line.
            from = line.end;
        }
    }
    // The second pass appends its starts after those of the first, and isInFence() needs them
    // ascending.
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

bool isInFence(std::size_t offset, const std::vector<std::size_t>& fences)
{
    // Each fence line toggles the state, so an odd number of starts at or before the offset means
    // inside. With fences at 0 and 20, offsets 0 to 19 count one and are inside, and offset 20
    // counts two and is outside.
    auto count = std::upper_bound(fences.begin(), fences.end(), offset) - fences.begin();
    return count % 2 == 1;
}

}
