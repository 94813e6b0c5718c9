#include "InlineMatchesPrivate.h"

#include "DelimiterRunsPrivate.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <limits>
#include <optional>

namespace ostrel {

namespace {

using View = std::u16string_view;

// ICU's \s; every white space character is in the Basic Multilingual Plane, so a unit says it.
bool isSpace(char16_t unit)
{
    return u_hasBinaryProperty(unit, UCHAR_WHITE_SPACE);
}

// The first position at or after a given one where `stops` holds (the length when none). Asked
// for ascending positions, as the scanners do, it looks at each unit once in all; a position before
// the last one asked is answered by a fresh search.
template<class Stops>
class ForwardSearch {
public:
    ForwardSearch(View line, Stops stops)
        : m_line(line)
        , m_stops(stops)
    {
    }

    std::size_t from(std::size_t position)
    {
        if (position < m_asked || m_found < position) {
            m_found = position;
            while (m_found < m_line.size() && !m_stops(m_line[m_found]))
                ++m_found;
        }
        m_asked = position;
        return m_found;
    }

private:
    View m_line;
    Stops m_stops;
    // Nothing asked yet: the first question searches.
    std::size_t m_asked = std::numeric_limits<std::size_t>::max();
    std::size_t m_found = 0;
};

struct BackquoteRun {
    std::size_t start = 0;
    std::size_t length = 0;
    // The first line break after the run.
    std::size_t lineBreak = 0;
    std::size_t end() const { return start + length; }
};

}

// At a start i inside a run with R backquotes left, `(`+)` tries k = R, R-1, ... and for each the
// lazy content ends at the first j > i + k where k backquotes start, with no line break in between.
// The largest workable k is the larger of (R - 1) / 2 (closed within the run itself) and min(R, M),
// where M is the longest later run before the next line break; the runs walked over to find that
// closer all end up inside the match, so the walk costs no more than the match is long.
std::vector<TextRange> codeSpans(View line)
{
    std::vector<TextRange> spans;
    std::vector<BackquoteRun> runs;
    ForwardSearch breaks(line, isRegexLineBreak);
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != u'`') {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && line[end] == u'`')
            ++end;
        runs.push_back({ i, end - i, breaks.from(end) });
        i = end;
    }
    if (runs.empty())
        return spans;
    // The longest run from each run on, up to the next line break.
    std::vector<std::size_t> longestAfter(runs.size(), 0);
    for (std::size_t r = runs.size(); r-- > 0;) {
        const bool sameStretch = r + 1 < runs.size() && runs[r + 1].start < runs[r].lineBreak;
        longestAfter[r] = std::max(runs[r].length, sameStretch ? longestAfter[r + 1] : 0);
    }

    std::size_t run = 0;
    std::size_t i = runs[0].start;
    while (run < runs.size()) {
        if (i < runs[run].start)
            i = runs[run].start;
        if (i >= runs[run].end()) {
            ++run;
            continue;
        }
        const std::size_t left = runs[run].end() - i;
        const bool laterInStretch = run + 1 < runs.size() && runs[run + 1].start < runs[run].lineBreak;
        const std::size_t withinRun = (left - 1) / 2;
        const std::size_t k = std::max(withinRun, laterInStretch ? std::min(left, longestAfter[run + 1]) : 0);
        if (k == 0) {
            ++i;
            continue;
        }
        std::size_t closer = i + k + 1;
        if (k > withinRun) {
            do
                ++run;
            while (runs[run].length < k);
            closer = runs[run].start;
        }
        spans.push_back({ i, closer + k - i });
        i = closer + k;
    }
    return spans;
}

// The text runs to the first "]" or line feed, the target to the first ")" or white space; an
// optional title follows white space, from one double quote to the next. None of these can end
// anywhere else, so each start is decided by a few forward searches, and the starts ascend.
std::vector<LinkMatch> links(View line)
{
    std::vector<LinkMatch> matches;
    const std::size_t n = line.size();
    if (line.find(u"](") == View::npos)
        return matches;
    ForwardSearch textEnds(line, [](char16_t unit) { return unit == u']' || unit == u'\n'; });
    ForwardSearch targetEnds(line, [](char16_t unit) { return unit == u')' || isSpace(unit); });
    ForwardSearch spaceEnds(line, [](char16_t unit) { return !isSpace(unit); });
    ForwardSearch quotes(line, [](char16_t unit) { return unit == u'"'; });
    auto matchAt = [&](std::size_t i) -> std::optional<LinkMatch> {
        const std::size_t close = textEnds.from(i + 1);
        if (close == i + 1 || close + 1 >= n || line[close] != u']' || line[close + 1] != u'(')
            return std::nullopt;
        const std::size_t target = close + 2;
        const std::size_t targetEnd = targetEnds.from(target);
        if (targetEnd == target || targetEnd == n)
            return std::nullopt;
        std::optional<std::size_t> end;
        if (line[targetEnd] == u')') {
            end = targetEnd + 1;
        } else {
            const std::size_t title = spaceEnds.from(targetEnd);
            if (title < n && line[title] == u'"') {
                const std::size_t titleEnd = quotes.from(title + 1);
                if (titleEnd + 1 < n && line[titleEnd + 1] == u')')
                    end = titleEnd + 2;
            }
        }
        if (!end)
            return std::nullopt;
        return LinkMatch { { i, *end - i }, { i + 1, close - i - 1 }, { target, targetEnd - target } };
    };
    for (std::size_t i = 0; i + 1 < n;) {
        std::optional<LinkMatch> match;
        if (line[i] == u'[')
            match = matchAt(i);
        if (!match) {
            ++i;
            continue;
        }
        matches.push_back(*match);
        i = match->whole.end();
    }
    return matches;
}

}
