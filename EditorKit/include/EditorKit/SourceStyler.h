#pragma once

#include <EditorKit/SourceStyle.h>
#include <EditorKit/SourceTextStore.h>
#include <EditorKit/TextRange.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ostrel {

// Colours markdown syntax as the user types, a window around the visible text at a time: it
// remembers which characters carry current styling and, after an edit, restyles only the paragraphs
// around it. Fenced blocks reach across paragraphs, so it keeps the fence lines of the whole text and
// starts over when an edit changes them. Main thread; the store must outlive the styler.
class SourceStyler {
public:
    // Margin styled before and after the visible range, and the window when the view is unknown.
    static constexpr std::size_t windowMargin = 4000;
    static constexpr std::size_t unknownViewportWindow = 12000;

    explicit SourceStyler(SourceTextStore& store, SourceStyle style = SourceStyle::standard());

    // Forget everything styled, find the fence lines again, style the visible window.
    void restyleAll();
    // The same with the fence lines of the store's text already found (piece by piece, for a long one).
    void restyleAll(std::vector<std::size_t> fences);
    // Style whatever part of the visible window is not styled yet. With a deferral set, only the
    // text in view is styled at once and the margins around it are left to styleMargins().
    void styleVisible();
    // Called when margins are left to style; the owner then calls styleMargins() when the loop is
    // free, until it returns false. Without it every window is styled whole at once.
    void setDeferral(std::function<void()> schedule) { m_schedule = std::move(schedule); }
    // Styles about `units` more of the window's margins; true while some are left.
    bool styleMargins(std::size_t units = marginStep);
    static constexpr std::size_t marginStep = 1000;
    // After one character edit: `replaced` is the range in the text before the edit, `newLength` the
    // length of what replaced it.
    void edited(TextRange replaced, std::size_t newLength);

    std::optional<TextRange> visibleRange() const;
    // The paragraphs around `range` get the base look and the spans of their lines.
    void style(TextRange range);

    // The styled offsets as ascending, disjoint ranges.
    std::vector<TextRange> styledRanges() const;
    const std::vector<std::size_t>& fences() const { return m_fences; }
    const SourceStyle& sourceStyle() const { return m_style; }

private:
    // The parts of `window` not styled yet, in order.
    std::vector<TextRange> gaps(TextRange window) const;
    void styleLine(TextRange line, const PlatformFont& font);
    void addStyled(TextRange range);
    void shiftStyled(std::size_t at, std::ptrdiff_t change);
    // Brings the fence lines up to date after an edit inside `lines` (whole lines of the new text);
    // true when the set changed, so that text outside `lines` may have gone in or out of a block.
    bool refreshFences(std::u16string_view text, TextRange lines, std::size_t oldEnd, std::ptrdiff_t change);

    SourceTextStore& m_store;
    SourceStyle m_style;
    // Styled offsets: start -> end, disjoint and not touching.
    std::map<std::size_t, std::size_t> m_styled;
    std::vector<std::size_t> m_fences;
    std::function<void()> m_schedule;
    bool m_marginsScheduled = false;
};

// The paragraph around a range, as the platform's text system has it: line breaks other than U+2028
// end paragraphs, and the range includes the final break.
TextRange paragraphRange(std::u16string_view text, TextRange range);

}
