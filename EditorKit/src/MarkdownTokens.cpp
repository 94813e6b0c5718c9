#include <EditorKit/MarkdownTokens.h>

#include "DelimiterRunsPrivate.h"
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
    std::unique_ptr<icu::RegexPattern> code;
    std::unique_ptr<icu::RegexPattern> link;
};

std::unique_ptr<icu::RegexPattern> compile(const char16_t* source)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(source), 0, status));
    return U_SUCCESS(status) ? std::move(pattern) : nullptr;
}

const Patterns& patterns()
{
    static const Patterns compiled {
        compile(u"^ {0,3}(#{1,6})(?: |$)"),
        compile(u"^ {0,3}(>+)"),
        compile(u"^\\s*([-*+]|\\d{1,9}[.)])(?= )"),
        compile(u"(`+)(.+?)\\1"),
        compile(u"\\[([^\\]\\n]+)\\]\\(([^)\\s]+)(?:\\s+\"[^\"]*\")?\\)"),
    };
    return compiled;
}

struct Match {
    TextRange whole;
    TextRange group1;
    TextRange group2;
};

TextRange groupRange(icu::RegexMatcher& matcher, int group)
{
    UErrorCode status = U_ZERO_ERROR;
    int32_t start = matcher.start(group, status);
    int32_t end = matcher.end(group, status);
    if (U_FAILURE(status) || start < 0)
        return {};
    return { std::size_t(start), std::size_t(end - start) };
}

// Pieces of a long line, cut after white space where there is some, never inside a surrogate pair.
std::vector<TextRange> inlinePieces(View line)
{
    if (line.size() <= wholeLineLimit)
        return { { 0, line.size() } };
    std::vector<TextRange> pieces;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = std::min(line.size(), start + inlinePieceLength);
        if (end < line.size()) {
            std::size_t cut = end;
            while (cut > start + inlinePieceLength / 2 && line[cut - 1] != u' ' && line[cut - 1] != u'\t')
                --cut;
            if (cut > start + inlinePieceLength / 2)
                end = cut;
            if (line[end - 1] >= 0xD800 && line[end - 1] < 0xDC00)
                --end;
        }
        pieces.push_back({ start, end - start });
        start = end;
    }
    return pieces;
}

// Every match of `pattern` in the line, left to right, found piece by piece (look-arounds see past a
// piece's edges, matches do not).
std::vector<Match> allMatches(const icu::RegexPattern* pattern, const icu::UnicodeString& input, View line,
    const std::vector<TextRange>& pieces)
{
    std::vector<Match> matches;
    if (!pattern)
        return matches;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status))
        return matches;
    matcher->useTransparentBounds(true);
    matcher->useAnchoringBounds(false);
    for (const auto& piece : pieces) {
        status = U_ZERO_ERROR;
        matcher->region(int64_t(piece.location), int64_t(piece.end()), status);
        if (U_FAILURE(status))
            continue;
        while (matcher->find(status) && U_SUCCESS(status))
            matches.push_back({ groupRange(*matcher, 0), groupRange(*matcher, 1), groupRange(*matcher, 2) });
    }
    (void)line;
    return matches;
}

std::optional<Match> firstMatch(const icu::RegexPattern* pattern, const icu::UnicodeString& input)
{
    if (!pattern)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status))
        return std::nullopt;
    return Match { groupRange(*matcher, 0), groupRange(*matcher, 1), groupRange(*matcher, 2) };
}

View trimmedSpacesAndTabs(View text)
{
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == u' ' || text.back() == u'\t'))
        text.remove_suffix(1);
    return text;
}

bool touchesAny(const TextRange& range, const std::vector<TextRange>& ranges)
{
    return std::any_of(ranges.begin(), ranges.end(), [&](const TextRange& other) { return range.intersects(other); });
}

}

std::vector<SourceSpan> spans(View text, TextRange lineRange, bool inFence)
{
    std::vector<SourceSpan> result;
    lineRange.location = std::min(lineRange.location, text.size());
    lineRange.length = std::min(lineRange.length, text.size() - lineRange.location);
    const View line = text.substr(lineRange.location, lineRange.length);
    const std::size_t offset = lineRange.location;
    auto add = [&](TextRange range, Kind kind) {
        result.push_back({ { range.location + offset, range.length }, kind });
    };
    if (inFence || line.starts_with(u"```") || line.starts_with(u"~~~") || trimmedSpacesAndTabs(line).starts_with(u"```")) {
        if (!line.empty())
            add({ 0, line.size() }, Kind::code);
        return result;
    }
    const Patterns& p = patterns();
    const icu::UnicodeString input(false, line.data(), int32_t(line.size()));
    if (auto heading = firstMatch(p.heading.get(), input)) {
        add({ 0, line.size() }, Kind::heading);
        add(heading->group1, Kind::marker);
        return result;
    }
    if (auto quote = firstMatch(p.quote.get(), input))
        add(quote->group1, Kind::marker);
    if (auto list = firstMatch(p.list.get(), input))
        add(list->group1, Kind::listMarker);

    const auto pieces = inlinePieces(line);
    std::vector<TextRange> codeRanges;
    for (const auto& match : allMatches(p.code.get(), input, line, pieces)) {
        add(match.whole, Kind::code);
        codeRanges.push_back(match.whole);
    }
    for (const auto& match : allMatches(p.link.get(), input, line, pieces)) {
        if (touchesAny(match.whole, codeRanges))
            continue;
        add(match.group1, Kind::link);
        add(match.group2, Kind::linkTarget);
    }
    auto runs = [&](const std::vector<DelimiterRun>& found, Kind kind) {
        for (const auto& run : found) {
            if (touchesAny(run.whole, codeRanges))
                continue;
            add(run.whole, kind);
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
            if (lead <= 3 && std::all_of(text.begin() + line.start, text.begin() + found, [](char16_t unit) { return unit == u' '; }))
                starts.push_back(line.start);
            if (line.end <= found)
                break;
            from = line.end;
        }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    return starts;
}

bool isInFence(std::size_t offset, const std::vector<std::size_t>& fences)
{
    auto count = std::upper_bound(fences.begin(), fences.end(), offset) - fences.begin();
    return count % 2 == 1;
}

bool containsFence(View text)
{
    return text.find(u"```") != View::npos || text.find(u"~~~") != View::npos;
}

}
