#pragma once

#include <PlatformKit/Clock.h>

#include <functional>
#include <optional>

namespace ostrel {

// Where the source editor's text sits in its visible area: the arithmetic of the margins, the column
// and typewriter centring, and the quiet periods that keep the editor's own scrolling from being
// reported as the person's. The view supplies geometry and acts; this decides. Main thread only.
class SourceViewport {
public:
    static constexpr double baseInset = 16;
    static constexpr double smallestCentringScroll = 0.5;
    static constexpr Duration quietAfterCentring = std::chrono::milliseconds(400);
    static constexpr Duration centringAnimation = std::chrono::milliseconds(120);
    static constexpr Duration reportDelay = std::chrono::milliseconds(120);
    // A view that keeps moving (a long text measured under the caret, for minutes) still reports
    // its place this long after it began to move, and again as it goes on.
    static constexpr Duration longestReportWait = std::chrono::seconds(1);
    static constexpr Duration quietAfterScrollTo = std::chrono::milliseconds(300);
    static constexpr Duration correctionDelay = std::chrono::milliseconds(60);
    static constexpr int revealAttempts = 3;
    // A wheel turn over lines not measured yet waits at most this many frames for the view to measure them.
    static constexpr int wheelWaitFrames = 10;
    // The view measures a long text's lines in steps; this long after the last, it has finished.
    static constexpr Duration measuringLapse = std::chrono::seconds(1);
    // The top line is the line found this far below the covered top of the editor.
    static constexpr double probeBelowTopInset = 1;

    // Halves away from zero.
    static double rounded(double value);
    // The left and right margin: the column of `columnCharacters` digits centred in `width`, never
    // less than `minimum`; `minimum` without a column or a width.
    static double horizontalInset(double width, double minimum, std::optional<int> columnCharacters, double digitWidth);
    // The top and bottom margin: half the visible height while centring, else below the covering bar.
    static double verticalInset(double height, bool centresLine, double topInset);
    // The scroll position that puts the caret line's middle at the middle of the visible area, clamped
    // to the document; none when the view is already within half a point of it.
    static std::optional<double> centringScroll(double caretMiddle, double containerOriginY, double visibleHeight,
        double documentHeight, double currentY);

    explicit SourceViewport(Clock& clock);
    SourceViewport(const SourceViewport&) = delete;
    SourceViewport& operator=(const SourceViewport&) = delete;

    // The editor scrolled itself to centre the caret: no report for a while.
    void didCentre();
    // The text scrolled. Unless the editor is scrolling itself, replaces the pending report with one
    // that runs `report` after the delay, unless the editor scrolled itself in the meantime; never
    // later than `longestReportWait` after the first move it reports.
    void boundsChanged(std::function<void()> report);
    // scrollTo(line:) revealed its line: cancels the pending report and correction and, after the
    // correction delay, asks `isOffTarget` whether the line is still not at the top; if so, another
    // quiet period starts and `reveal` runs again.
    void didScrollTo(std::function<bool()> isOffTarget, std::function<void()> reveal);
    // The person acted (a key, a click, scrolling): the correction of a line scrolled to before is
    // dropped, and the view's next move is reported as theirs.
    void personActed();
    bool isQuiet() const { return m_clock.now() < m_quietUntil; }
    Instant quietUntil() const { return m_quietUntil; }
    bool hasPendingReport() const { return m_report.isPending(); }
    bool hasPendingCorrection() const { return m_correction.isPending(); }

private:
    Clock& m_clock;
    Instant m_quietUntil;
    Timer m_report;
    // When the pending report runs at the latest.
    Instant m_reportDueBy;
    Timer m_correction;
};

}
