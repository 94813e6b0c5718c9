/*
 * Styles Markdown source lazily: the paragraphs in and around the viewport are styled, and
 * m_styled maps the start of each finished stretch to its end. restyleAll() empties that record,
 * styleVisible() fills the gaps in the current window, and styleMargins() does the deferred part
 * in portions. After a change to the text, edited() first moves the record and the fence starts in
 * m_fences to the new offsets, then styles again, because styleLine() needs correct fences to tell
 * code from text.
 */
#include <EditorKit/SourceStyler.h>

#include <EditorKit/MarkdownTokens.h>

#include "TextLinesPrivate.h"

#include <algorithm>

namespace ostrel {

namespace {

bool isParagraphBreak(char16_t unit)
{
    return unit == u'\n' || unit == u'\r' || unit == 0x0085 || unit == 0x2029;
}

}

TextRange paragraphRange(std::u16string_view text, TextRange range)
{
    const std::size_t n = text.size();
    std::size_t first = std::min(range.location, n);
    // The last unit inside the range counts, not the one after it: in "ab\ncd" the range {0,3}
    // ends on the line break and stays {0,3} without drawing in "cd".
    std::size_t last = range.length > 0 ? std::min(range.end() - 1, n) : first;
    // A position between CR and LF steps back onto the CR; otherwise the scan below would stop at
    // once and take the LF for a paragraph of its own.
    if (first < n && first > 0 && text[first] == u'\n' && text[first - 1] == u'\r')
        --first;
    std::size_t start = first;
    while (start > 0 && !isParagraphBreak(text[start - 1]))
        --start;
    std::size_t end = last;
    while (end < n && !isParagraphBreak(text[end]))
        ++end;
    // The break belongs to the paragraph it ends, and CR LF counts as one break of two units.
    if (end < n)
        end += (text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1;
    return { start, end - start };
}

SourceStyler::SourceStyler(SourceTextStore& store, SourceStyle style)
    : m_store(store)
    , m_style(std::move(style))
{
}

std::optional<TextRange> SourceStyler::visibleRange() const
{
    const std::size_t length = m_store.text().size();
    if (length == 0)
        return std::nullopt;
    if (auto viewport = m_store.viewportRange()) {
        // The viewport may reach past the text, so both ends are clamped, and the margin is
        // subtracted only where it cannot wrap below zero.
        const std::size_t start = std::min(viewport->location, length);
        const std::size_t end = std::max(viewport->end(), start);
        const std::size_t from = start > windowMargin ? start - windowMargin : 0;
        const std::size_t to = std::min(length, end + windowMargin);
        return TextRange { from, to - from };
    }
    return TextRange { 0, std::min(length, unknownViewportWindow) };
}

void SourceStyler::restyleAll()
{
    restyleAll(MarkdownTokens::fences(m_store.text()));
}

// `fences` must be ascending and belong to the store's present text, as the lookups bisect it.
void SourceStyler::restyleAll(std::vector<std::size_t> fences)
{
    m_styled.clear();
    m_fences = std::move(fences);
    styleVisible();
}

std::vector<TextRange> SourceStyler::gaps(TextRange window) const
{
    std::vector<TextRange> gaps;
    std::size_t at = window.location;
    // The stretch that starts at or before the window may reach into it, so the walk begins one
    // entry back.
    auto it = m_styled.upper_bound(at);
    if (it != m_styled.begin())
        --it;
    for (; it != m_styled.end() && at < window.end(); ++it) {
        if (it->second <= at)
            continue;
        // With 20 to 40 and 60 to 80 styled, a window of 0 to 100 yields the gaps 0 to 20, 40 to
        // 60 and, after the loop, 80 to 100.
        if (it->first > at)
            gaps.push_back({ at, std::min(it->first, window.end()) - at });
        at = std::max(at, it->second);
    }
    if (at < window.end())
        gaps.push_back({ at, window.end() - at });
    return gaps;
}

void SourceStyler::styleVisible()
{
    auto window = visibleRange();
    if (!window)
        return;
    // A far scroll lands in text never styled: its margins, most of the window, wait for the
    // loop to be free, so the frame that shows the text waits only for the text it shows.
    const auto viewport = m_store.viewportRange();
    const bool defers = m_schedule && viewport;
    if (!defers) {
        for (const auto& gap : gaps(*window))
            style(gap);
        return;
    }
    // Both ends are held inside the window, in order, so a viewport beyond the text gives an empty
    // range rather than a wrapped length.
    const std::size_t from = std::clamp(viewport->location, window->location, window->end());
    const std::size_t to = std::clamp(viewport->end(), from, window->end());
    for (const auto& gap : gaps({ from, to - from }))
        style(gap);
    // The flag keeps repeated scrolling from scheduling again while a request is pending.
    if (!m_marginsScheduled && !gaps(*window).empty()) {
        m_marginsScheduled = true;
        m_schedule();
    }
}

bool SourceStyler::styleMargins(std::size_t units)
{
    // The flag is cleared first, so the early return leaves styleVisible() free to schedule again.
    // A true result means that work remains and the flag stays set: the caller is expected to call
    // again.
    m_marginsScheduled = false;
    auto window = visibleRange();
    if (!window)
        return false;
    std::size_t styled = 0;
    for (const auto& gap : gaps(*window)) {
        if (styled >= units)
            break;
        // `units` limits what is asked for; style() widens each piece to whole paragraphs, so more
        // may be styled.
        const std::size_t length = std::min(gap.length, units - styled);
        style({ gap.location, length });
        styled += length;
    }
    // The gaps are worked out again because that widening may have closed some of them.
    const bool more = !gaps(*window).empty();
    m_marginsScheduled = more;
    return more;
}

void SourceStyler::style(TextRange range)
{
    const auto text = m_store.text();
    const std::size_t length = text.size();
    if (length == 0)
        return;
    const std::size_t location = std::min(range.location, length);
    const std::size_t end = std::min(range.end(), length);
    // A position at the end of the text moves back onto its last unit, so that the last paragraph
    // is styled: with 10 units, {10,0} becomes {9,1}.
    const TextRange paragraphs = paragraphRange(text, { std::min(location, length - 1), end - std::min(location, length - 1) });
    const PlatformFont font = m_store.currentFont();
    m_store.beginEditing();
    // Spans only add to what is there, so earlier styling has to be reset before they are applied.
    m_store.resetStyle(paragraphs, font, SourceColor::text);
    forEachLine(text, paragraphs, [&](const TextLine& line) { styleLine({ line.start, line.contentEnd - line.start }, font); });
    m_store.endEditing();
    // The whole paragraphs are recorded, not the narrower range asked for.
    addStyled(paragraphs);
}

void SourceStyler::styleLine(TextRange line, const PlatformFont&)
{
    const bool inFence = MarkdownTokens::isInFence(line.location, m_fences);
    for (const auto& span : MarkdownTokens::spans(m_store.text(), line, inFence)) {
        switch (span.kind) {
        case SourceSpan::Kind::heading:
        case SourceSpan::Kind::strong:
            m_store.addFontTrait(span.range, FontTrait::bold);
            break;
        case SourceSpan::Kind::emphasis:
            m_store.addFontTrait(span.range, FontTrait::italic);
            break;
        case SourceSpan::Kind::marker:
        case SourceSpan::Kind::linkTarget:
        case SourceSpan::Kind::listMarker:
            m_store.setColor(span.range, SourceColor::marker);
            break;
        case SourceSpan::Kind::code:
            m_store.setColor(span.range, SourceColor::code);
            break;
        case SourceSpan::Kind::link:
            m_store.setColor(span.range, SourceColor::link);
            break;
        }
    }
}

// Runs after the store has changed: `replaced` is in offsets of the old text, and `newLength`
// units now stand at its location.
void SourceStyler::edited(TextRange replaced, std::size_t newLength)
{
    const auto text = m_store.text();
    const std::size_t a = replaced.location;
    const std::size_t oldEnd = replaced.end();
    // Signed, since text may shrink: replacing {5,2} with 6 units gives an old end of 7 and a
    // change of 4.
    const std::ptrdiff_t change = std::ptrdiff_t(newLength) - std::ptrdiff_t(replaced.length);

    // The unit after the new text goes with it: when the new text ends in a line break (Return in the
    // middle of a line), that unit begins the split-off rest of the line, whose spans changed too.
    const std::size_t editStart = std::min(a, text.size());
    const std::size_t editEnd = std::min(a + newLength + 1, text.size());
    const TextRange restyled { editStart, editEnd - editStart };
    const TextRange paragraphs = paragraphRange(text, restyled);
    shiftStyled(oldEnd, change);
    // A changed fence can turn everything after it from text into code or back, so the whole
    // record is dropped, not just the edited paragraphs.
    if (refreshFences(text, paragraphs, oldEnd, change)) {
        m_styled.clear();
        styleVisible();
        return;
    }
    style(restyled);
}

bool SourceStyler::refreshFences(std::u16string_view text, TextRange lines, std::size_t oldEnd, std::ptrdiff_t change)
{
    // Whether a line opens or closes a block depends on that line alone, so only the whole lines
    // around the edit are scanned again; the fence lines after them move with the edit. Nothing is
    // copied: in a long document with many blocks each keystroke would copy and scan them all.
    std::vector<std::size_t> found = MarkdownTokens::fences(text.substr(lines.location, lines.length));
    // The scan counted from the start of the excerpt; this brings its results to offsets of the
    // whole text.
    for (auto& fence : found)
        fence += lines.location;
    const auto from = std::size_t(std::lower_bound(m_fences.begin(), m_fences.end(), lines.location) - m_fences.begin());
    // Starts past the old end of the edit move with the text: after 3 units are inserted at 10, a
    // fence at 50 is at 53. Those from `from` up to `moved` keep their old offsets and are
    // compared with the new scan below.
    const auto moved = std::upper_bound(m_fences.begin() + std::ptrdiff_t(from), m_fences.end(), oldEnd);
    for (auto it = moved; it != m_fences.end(); ++it)
        *it = std::size_t(std::ptrdiff_t(*it) + change);
    const auto after = std::lower_bound(moved, m_fences.end(), lines.end());
    const auto first = m_fences.begin() + std::ptrdiff_t(from);
    // If the same lines are fences as before, later lines keep their state and a local restyle is
    // enough.
    if (std::equal(first, after, found.begin(), found.end()))
        return false;
    // The new starts lie within `lines`, between the untouched starts and the moved ones, so the
    // list stays ascending.
    m_fences.insert(m_fences.erase(first, after), found.begin(), found.end());
    return true;
}

std::vector<TextRange> SourceStyler::styledRanges() const
{
    std::vector<TextRange> ranges;
    for (const auto& [start, end] : m_styled)
        ranges.push_back({ start, end - start });
    return ranges;
}

void SourceStyler::addStyled(TextRange range)
{
    if (range.length == 0)
        return;
    std::size_t start = range.location;
    std::size_t end = range.end();
    auto it = m_styled.upper_bound(start);
    // A stretch that merely touches the new one is merged too: 0 to 10 and 10 to 15 become 0 to
    // 15. The entries thus stay disjoint, which gaps() relies on.
    if (it != m_styled.begin() && std::prev(it)->second >= start)
        --it;
    while (it != m_styled.end() && it->first <= end) {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        it = m_styled.erase(it);
    }
    m_styled.emplace(start, end);
}

// Offsets at or after `at` move by `change`; with a negative change the stretch [at + change, at)
// is dropped first.
void SourceStyler::shiftStyled(std::size_t at, std::ptrdiff_t change)
{
    if (change == 0)
        return;
    // The map is rebuilt because its keys are offsets. With 0 to 50 styled, removing 5 units
    // before 20 leaves 0 to 15 and 15 to 45; inserting 3 at 20 leaves 0 to 20 and 23 to 53, with
    // the new text as a gap.
    std::vector<TextRange> shifted;
    const std::size_t removedFrom = change < 0 ? std::size_t(std::max<std::ptrdiff_t>(0, std::ptrdiff_t(at) + change)) : at;
    for (const auto& [start, end] : m_styled) {
        // The part before the shift point, cut at the removed stretch.
        if (start < removedFrom)
            shifted.push_back({ start, std::min(end, removedFrom) - start });
        // The part at or after the shift point, moved.
        if (end > at) {
            std::size_t from = std::max(start, at);
            shifted.push_back({ std::size_t(std::ptrdiff_t(from) + change), end - from });
        }
    }
    m_styled.clear();
    // addStyled() joins the pieces that meet again after a removal, here into 0 to 45.
    for (const auto& range : shifted)
        addStyled(range);
}

}
