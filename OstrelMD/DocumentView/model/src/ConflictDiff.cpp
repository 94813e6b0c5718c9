/*
 * Compares two versions of a text line by line and marks what was removed from mine and inserted
 * in theirs. Each text is split into lines, equal lines get equal numbers, and a shortest edit
 * script is found over the numbers in linear space, by splitting at a middle point and solving
 * both halves. The marks then go into two lists that own their text, one for each side.
 */
#include <DocumentView/ConflictDiff.h>

#include <unordered_map>

namespace ostrel {

namespace {

// Marks the lines of a shortest edit script from `a` to `b`: `removed` over `a`, `inserted` over
// `b`. Lines are compared as numbers, equal numbers for equal texts.
class ShortestEdit {
public:
    ShortestEdit(const std::vector<int>& a, const std::vector<int>& b, std::vector<bool>& removed, std::vector<bool>& inserted)
        : m_a(a)
        , m_b(b)
        , m_removed(removed)
        , m_inserted(inserted)
    {
        // Room for every diagonal on both sides of zero. For 3 and 4 lines this is 17, while
        // middle uses at most limit 4 and offset 5, so indices 0 to 10. All calls share the two
        // buffers, which works because compare no longer needs them once middle has returned.
        const std::size_t size = 2 * (a.size() + b.size()) + 3;
        m_forward.assign(size, 0);
        m_backward.assign(size, 0);
    }

    void run() { compare(0, static_cast<long>(m_a.size()), 0, static_cast<long>(m_b.size())); }

private:
    struct Point {
        long x;
        long y;
    };

    void compare(long a0, long a1, long b0, long b1)
    {
        // Each call strictly shrinks its range, and the middle snake halves the edits left, so the
        // depth stays near log2 of the edit count.
        while (true) {
            // Equal lines at both ends belong to no edit. Trimming them also gives middle the
            // ranges it relies on, which differ at the first and at the last line.
            while (a0 < a1 && b0 < b1 && m_a[a0] == m_b[b0]) {
                ++a0;
                ++b0;
            }
            while (a0 < a1 && b0 < b1 && m_a[a1 - 1] == m_b[b1 - 1]) {
                --a1;
                --b1;
            }
            // Nothing of a is left, so the rest of b is inserted. When both ranges are empty the
            // loop marks nothing.
            if (a0 == a1) {
                for (long y = b0; y < b1; ++y)
                    m_inserted[y] = true;
                return;
            }
            if (b0 == b1) {
                for (long x = a0; x < a1; ++x)
                    m_removed[x] = true;
                return;
            }
            auto split = middle(a0, a1, b0, b1);
            // Only the part before the split recurses; the part after it goes round the loop,
            // which saves stack.
            compare(a0, split.x, b0, split.y);
            a0 = split.x;
            b0 = split.y;
        }
    }

    // A point on a shortest path through the box, strictly inside it: the far end of the middle
    // snake. Both ranges are non-empty and differ at both ends, so the script has two edits or more.
    Point middle(long a0, long a1, long b0, long b1)
    {
        const long n = a1 - a0;
        const long m = b1 - b0;
        const long delta = n - m;
        // The two searches can meet only in one direction for a given parity. With an odd
        // difference the forward pass at d meets the backward pass of d - 1; with an even one the
        // backward pass meets the forward pass of the same d.
        const bool odd = (delta & 1) != 0;
        const long limit = (n + m + 1) / 2;
        const long offset = limit + 1;
        // Shifted so that negative diagonals are valid indices.
        long* forward = m_forward.data() + offset;
        long* backward = m_backward.data() + offset;
        // A seed for d = 0: diagonal 0 then starts at x = 0, y = 0. Older values in the buffers
        // need no clearing, as each round reads only what the seed or the round before wrote.
        forward[1] = 0;
        backward[1] = 0;
        for (long d = 0; d <= limit; ++d) {
            for (long k = -d; k <= d; k += 2) {
                // Takes the farther of two steps: down from diagonal k + 1, which inserts a line
                // of b, or right from k - 1, which removes a line of a.
                long x = (k == -d || (k != d && forward[k - 1] < forward[k + 1])) ? forward[k + 1] : forward[k - 1] + 1;
                long y = x - k;
                while (x < n && y < m && m_a[a0 + x] == m_b[b0 + y]) {
                    ++x;
                    ++y;
                }
                forward[k] = x;
                const long reverse = delta - k;
                if (odd && reverse >= -(d - 1) && reverse <= d - 1 && x + backward[reverse] >= n)
                    return { a0 + x, b0 + y };
            }
            for (long k = -d; k <= d; k += 2) {
                long x = (k == -d || (k != d && backward[k - 1] < backward[k + 1])) ? backward[k + 1] : backward[k - 1] + 1;
                long y = x - k;
                while (x < n && y < m && m_a[a1 - 1 - x] == m_b[b1 - 1 - y]) {
                    ++x;
                    ++y;
                }
                backward[k] = x;
                // The same diagonal as the forward search counts it. For lines A, B against B, C
                // the paths meet at d = 1 with 1 + 2 >= 2, and the split is (1, 0): A is removed,
                // B is kept and C is inserted.
                const long ahead = delta - k;
                if (!odd && ahead >= -d && ahead <= d && x + forward[ahead] >= n)
                    return { a1 - x, b1 - y };
            }
        }
        // Unreachable: a path of at most n + m edits always exists.
        return { a1, b1 };
    }

    const std::vector<int>& m_a;
    const std::vector<int>& m_b;
    std::vector<bool>& m_removed;
    std::vector<bool>& m_inserted;
    std::vector<long> m_forward;
    std::vector<long> m_backward;
};

}

// The views point into the given text, which must outlive them. A "\r" is dropped only before a
// "\n", so Windows and Unix line ends compare equal. There is always a last line: "a\r\nb\n" gives
// "a", "b" and "", and an empty text gives one empty line.
std::vector<std::string_view> ConflictDiff::splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\n')
            continue;
        std::size_t end = index;
        if (end > start && text[end - 1] == '\r')
            --end;
        lines.push_back(text.substr(start, end - start));
        start = index + 1;
    }
    lines.push_back(text.substr(start));
    return lines;
}

ConflictDiff::ConflictDiff(std::string_view mineText, std::string_view theirsText)
{
    auto mineLines = splitLines(mineText);
    auto theirsLines = splitLines(theirsText);
    std::unordered_map<std::string_view, int> numbers;
    // A new line gets the next free number and a repeated one the number it already has. The keys
    // are views into both texts, which last for the whole constructor.
    auto number = [&](std::string_view line) { return numbers.try_emplace(line, static_cast<int>(numbers.size())).first->second; };
    std::vector<int> a;
    std::vector<int> b;
    a.reserve(mineLines.size());
    b.reserve(theirsLines.size());
    for (auto line : mineLines)
        a.push_back(number(line));
    for (auto line : theirsLines)
        b.push_back(number(line));
    std::vector<bool> removed(a.size(), false);
    std::vector<bool> inserted(b.size(), false);
    ShortestEdit(a, b, removed, inserted).run();

    // The lines are copied into strings, so the diff may outlive the texts it was made from.
    // Indices count from zero.
    mine.reserve(mineLines.size());
    for (std::size_t index = 0; index < mineLines.size(); ++index)
        mine.push_back({ static_cast<int>(index), std::string(mineLines[index]), removed[index] });
    theirs.reserve(theirsLines.size());
    for (std::size_t index = 0; index < theirsLines.size(); ++index)
        theirs.push_back({ static_cast<int>(index), std::string(theirsLines[index]), inserted[index] });
}

}
