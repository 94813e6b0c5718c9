#include <RenderKit/LineDiff.h>

#include <PlatformKit/Text.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace ostrel {

namespace {

// Lines end at a line feed; a carriage return before it belongs to the break.
std::vector<std::string_view> cutLines(std::string_view text)
{
    // Counted first: the lines of a long document grown by doubling held half as much again.
    std::vector<std::string_view> lines;
    lines.reserve(std::size_t(std::count(text.begin(), text.end(), '\n')) + 1);
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        size_t stop = end;
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Lines keyed for comparison: canonically equivalent lines get the same key. An ASCII line is
// its own key, a view into the text; only the others are normalised into `normalised`, which
// keeps them (a deque: its strings stay where they are). A key per line as a string of its own
// held tens of megabytes for a long document at every keystroke's preview.
std::vector<std::string_view> comparisonKeys(std::vector<std::string_view> lines, std::deque<std::string>& normalised)
{
    for (auto& line : lines) {
        if (!isAscii(line))
            line = normalised.emplace_back(nfc(line));
    }
    return lines;
}

struct EditScript {
    std::set<int> removals;   // offsets in the old middle
    std::set<int> insertions; // offsets in the new middle
};

// Myers' shortest edit script in linear space: find a point on an optimal path by searching
// from both ends at once, then solve the two halves. Lines are compared as integer ids.
class Differ {
public:
    Differ(const std::vector<int>& a, const std::vector<int>& b, EditScript& script)
        : m_a(a), m_b(b), m_script(script)
    {
    }

    void diff(int aLow, int aHigh, int bLow, int bHigh)
    {
        while (aLow < aHigh && bLow < bHigh && m_a[aLow] == m_b[bLow]) {
            ++aLow;
            ++bLow;
        }
        while (aLow < aHigh && bLow < bHigh && m_a[aHigh - 1] == m_b[bHigh - 1]) {
            --aHigh;
            --bHigh;
        }
        if (aLow == aHigh) {
            for (int y = bLow; y < bHigh; ++y)
                m_script.insertions.insert(y);
            return;
        }
        if (bLow == bHigh) {
            for (int x = aLow; x < aHigh; ++x)
                m_script.removals.insert(x);
            return;
        }
        auto split = bisect(aLow, aHigh, bLow, bHigh);
        if (!split) {
            for (int x = aLow; x < aHigh; ++x)
                m_script.removals.insert(x);
            for (int y = bLow; y < bHigh; ++y)
                m_script.insertions.insert(y);
            return;
        }
        diff(aLow, aLow + split->first, bLow, bLow + split->second);
        diff(aLow + split->first, aHigh, bLow + split->second, bHigh);
    }

private:
    std::optional<std::pair<int, int>> bisect(int aLow, int aHigh, int bLow, int bHigh)
    {
        const int n = aHigh - aLow;
        const int m = bHigh - bLow;
        const int maxD = (n + m + 1) / 2;
        const int vOffset = maxD;
        const int vLength = 2 * maxD + 2;
        std::vector<int> forward(static_cast<size_t>(vLength), -1);
        std::vector<int> backward(static_cast<size_t>(vLength), -1);
        forward[vOffset + 1] = 0;
        backward[vOffset + 1] = 0;
        const int delta = n - m;
        const bool front = delta % 2 != 0;
        int k1Start = 0, k1End = 0, k2Start = 0, k2End = 0;
        auto a = [&](int index) { return m_a[aLow + index]; };
        auto b = [&](int index) { return m_b[bLow + index]; };
        for (int d = 0; d < maxD; ++d) {
            for (int k1 = -d + k1Start; k1 <= d - k1End; k1 += 2) {
                int k1Offset = vOffset + k1;
                int x1 = (k1 == -d || (k1 != d && forward[k1Offset - 1] < forward[k1Offset + 1]))
                    ? forward[k1Offset + 1] : forward[k1Offset - 1] + 1;
                int y1 = x1 - k1;
                while (x1 < n && y1 < m && a(x1) == b(y1)) {
                    ++x1;
                    ++y1;
                }
                forward[k1Offset] = x1;
                if (x1 > n) {
                    k1End += 2;
                } else if (y1 > m) {
                    k1Start += 2;
                } else if (front) {
                    int k2Offset = vOffset + delta - k1;
                    if (k2Offset >= 0 && k2Offset < vLength && backward[k2Offset] != -1) {
                        int x2 = n - backward[k2Offset];
                        if (x1 >= x2)
                            return std::pair { x1, y1 };
                    }
                }
            }
            for (int k2 = -d + k2Start; k2 <= d - k2End; k2 += 2) {
                int k2Offset = vOffset + k2;
                int x2 = (k2 == -d || (k2 != d && backward[k2Offset - 1] < backward[k2Offset + 1]))
                    ? backward[k2Offset + 1] : backward[k2Offset - 1] + 1;
                int y2 = x2 - k2;
                while (x2 < n && y2 < m && a(n - x2 - 1) == b(m - y2 - 1)) {
                    ++x2;
                    ++y2;
                }
                backward[k2Offset] = x2;
                if (x2 > n) {
                    k2End += 2;
                } else if (y2 > m) {
                    k2Start += 2;
                } else if (!front) {
                    int k1Offset = vOffset + delta - k2;
                    if (k1Offset >= 0 && k1Offset < vLength && forward[k1Offset] != -1) {
                        int x1 = forward[k1Offset];
                        int y1 = vOffset + x1 - k1Offset;
                        if (x1 >= n - x2)
                            return std::pair { x1, y1 };
                    }
                }
            }
        }
        return std::nullopt;
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    EditScript& m_script;
};

EditScript shortestEditScript(const std::vector<std::string_view>& oldLines, const std::vector<std::string_view>& newLines,
    int start, int oldEnd, int newEnd)
{
    std::unordered_map<std::string_view, int> ids;
    auto idsOf = [&](const std::vector<std::string_view>& lines, int end) {
        std::vector<int> result;
        result.reserve(static_cast<size_t>(end - start));
        for (int index = start; index < end; ++index)
            result.push_back(ids.try_emplace(lines[index], static_cast<int>(ids.size())).first->second);
        return result;
    };
    auto a = idsOf(oldLines, oldEnd);
    auto b = idsOf(newLines, newEnd);
    EditScript script;
    Differ(a, b, script).diff(0, static_cast<int>(a.size()), 0, static_cast<int>(b.size()));
    return script;
}

// Where two texts stop being alike, in whole lines: `head` bytes (`headLines` lines) at the start
// are the same in both, and so is everything from `oldTail` and `newTail` on, which start a line.
struct SharedEnds {
    std::size_t head = 0;
    int headLines = 0;
    std::size_t oldTail = 0;
    std::size_t newTail = 0;
    // The shared end holds no line break: the middles run to the texts' ends.
    bool toEnds = false;
};

std::optional<SharedEnds> sharedEnds(std::string_view oldText, std::string_view newText)
{
    const std::size_t shorter = std::min(oldText.size(), newText.size());
    const auto differs = std::mismatch(oldText.begin(), oldText.begin() + std::ptrdiff_t(shorter), newText.begin());
    const auto firstDifference = std::size_t(differs.first - oldText.begin());
    const std::size_t lastBreak = firstDifference == 0 ? std::string_view::npos : oldText.rfind('\n', firstDifference - 1);
    SharedEnds ends;
    ends.head = lastBreak == std::string_view::npos ? 0 : lastBreak + 1;
    ends.headLines = int(std::count(oldText.begin(), oldText.begin() + std::ptrdiff_t(ends.head), '\n'));
    // The shared end never reaches back into the shared start of either text.
    const std::size_t room = shorter - ends.head;
    const auto fromEnd = std::mismatch(oldText.rbegin(), oldText.rbegin() + std::ptrdiff_t(room), newText.rbegin());
    const auto shared = std::size_t(fromEnd.first - oldText.rbegin());
    const std::size_t breakInShared = oldText.find('\n', oldText.size() - shared);
    if (breakInShared == std::string_view::npos) {
        // Typing at the end of a text that ends without a line break cut all of both.
        ends.oldTail = oldText.size();
        ends.newTail = newText.size();
        ends.toEnds = true;
        return ends;
    }
    ends.oldTail = breakInShared + 1;
    ends.newTail = ends.oldTail + newText.size() - oldText.size();
    return ends;
}

// The lines that start in text[from, to), where `to` follows a line break or, with `toEnd`, is the
// text's end.
std::vector<std::string_view> linesBetween(std::string_view text, std::size_t from, std::size_t to, bool toEnd)
{
    if (toEnd)
        return cutLines(text.substr(from));
    std::size_t end = to - 1;
    if (end > from && text[end - 1] == '\r')
        --end;
    return cutLines(text.substr(from, end - from));
}

// The comparison of the lines `oldLines` and `newLines`, which stand at line `base` of their texts.
// Without `whole`, they are the middles of texts alike before and after them; nothing is given
// when the lines alike at their start take up either of them, since the whole texts could then
// line up otherwise.
std::optional<LineDiffResult> compareLines(const std::vector<std::string_view>& oldLines,
    const std::vector<std::string_view>& newLines, int base, bool whole, std::optional<ReaderAnchor> anchor)
{
    const int oldCount = static_cast<int>(oldLines.size());
    const int newCount = static_cast<int>(newLines.size());

    int common = 0;
    while (common < oldCount && common < newCount && oldLines[common] == newLines[common])
        ++common;
    if (!whole && (common == oldCount || common == newCount))
        return std::nullopt;
    int oldEnd = oldCount;
    int newEnd = newCount;
    if (common < oldCount && common < newCount) {
        while (oldEnd > common && newEnd > common && oldLines[oldEnd - 1] == newLines[newEnd - 1]) {
            --oldEnd;
            --newEnd;
        }
    }
    if (oldEnd == common && newEnd == common)
        return LineDiffResult { {}, anchor, false };

    const int shift = newEnd - oldEnd;
    const int oldMiddle = oldEnd - common;
    const int newMiddle = newEnd - common;
    const int budget = LineDiff::budget;

    if (oldMiddle + newMiddle > budget) {
        common += base;
        oldEnd += base;
        newEnd += base;
        LineDiffResult result;
        result.changedLines.push_back({ common, std::max(newEnd, common + 1) });
        if (anchor) {
            ReaderAnchor moved = *anchor;
            if (moved.line >= common && moved.line < oldEnd)
                moved = { common, 0 };
            else if (moved.line >= oldEnd)
                moved.line += shift;
            result.anchor = moved;
        }
        result.overBudget = true;
        return result;
    }

    auto script = shortestEditScript(oldLines, newLines, common, oldEnd, newEnd);
    common += base;
    oldEnd += base;
    newEnd += base;

    LineDiffResult result;
    for (int offset : script.insertions) {
        int line = offset + common;
        if (!result.changedLines.empty() && result.changedLines.back().upper == line)
            result.changedLines.back().upper = line + 1;
        else
            result.changedLines.push_back({ line, line + 1 });
    }

    if (anchor) {
        ReaderAnchor moved = *anchor;
        if (moved.line >= common && moved.line < oldEnd) {
            int target = moved.line - common;
            int j = 0;
            int mapped = 0;
            for (int k = 0; k <= target; ++k) {
                bool removed = script.removals.count(k) > 0;
                while (script.insertions.count(j) > 0 && !removed)
                    ++j;
                mapped = j;
                if (!removed)
                    ++j;
            }
            bool removed = script.removals.count(target) > 0;
            moved = { common + mapped, removed ? 0.0 : moved.offset };
        } else if (moved.line >= oldEnd) {
            moved.line += shift;
        }
        result.anchor = moved;
    }
    return result;
}

}

LineDiffResult LineDiff::compare(std::string_view oldText, std::string_view newText, std::optional<ReaderAnchor> anchor)
{
    if (oldText == newText)
        return { {}, anchor, false };
    std::deque<std::string> normalised;
    // The lines both texts share at their start and end are alike whatever their keys: only the
    // middle is cut into lines, where every keystroke's preview of a long text cut all of both.
    if (auto ends = sharedEnds(oldText, newText)) {
        const auto oldLines = comparisonKeys(linesBetween(oldText, ends->head, ends->oldTail, ends->toEnds), normalised);
        const auto newLines = comparisonKeys(linesBetween(newText, ends->head, ends->newTail, ends->toEnds), normalised);
        if (auto result = compareLines(oldLines, newLines, ends->headLines, /*whole=*/false, anchor))
            return std::move(*result);
        normalised.clear();
    }
    const auto oldLines = comparisonKeys(cutLines(oldText), normalised);
    const auto newLines = comparisonKeys(cutLines(newText), normalised);
    return *compareLines(oldLines, newLines, 0, /*whole=*/true, anchor);
}

}

namespace ostrel {

namespace {

LineDiffResult compareCopies(std::string oldText, std::string newText, std::optional<ReaderAnchor> anchor)
{
    return LineDiff::compare(oldText, newText, anchor);
}

}

Task<LineDiffResult> LineDiff::compareInBackground(std::string oldText, std::string newText,
    std::optional<ReaderAnchor> anchor)
{
    co_return co_await onWorker(WorkerPool::shared(), &compareCopies, std::move(oldText), std::move(newText), anchor);
}

}
