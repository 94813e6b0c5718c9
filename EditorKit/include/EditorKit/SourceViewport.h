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
    static constexpr Duration quietAfterScrollTo = std::chrono::milliseconds(300);
    static constexpr Duration correctionDelay = std::chrono::milliseconds(60);
    // After scrollTo(line:), the text just given may still be measured for this long.
    static constexpr Duration holdAfterScrollTo = std::chrono::seconds(2);
    static constexpr int revealAttempts = 3;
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
    // that runs `report` after the delay, unless the editor scrolled itself in the meantime.
    void boundsChanged(std::function<void()> report);
    // scrollTo(line:) revealed its line: cancels the pending report and correction and, after the
    // correction delay, asks `isOffTarget` whether the line is still not at the top; if so, another
    // quiet period starts and `reveal` runs again.
    // Until `holdAfterScrollTo` has passed or the person acts, the line is held there too: see
    // textHeightChanged().
    void didScrollTo(std::function<bool()> isOffTarget, std::function<void()> reveal);
    // The text's height changed, as it does while a text just given is measured line by line: the
    // lines above the one scrolled to grow and push it down. While held and off its target, another
    // quiet period starts and it is revealed again, from the main loop.
    void textHeightChanged();
    // The person scrolled, typed or clicked in the editor: the line is theirs to move.
    void personActed()
    {
        m_held.reset();
        m_heldReveal.cancel();
    }
    bool isQuiet() const { return m_clock.now() < m_quietUntil; }
    Instant quietUntil() const { return m_quietUntil; }
    bool hasPendingReport() const { return m_report.isPending(); }
    bool hasPendingCorrection() const { return m_correction.isPending(); }

private:
    Clock& m_clock;
    Instant m_quietUntil;
    Timer m_report;
    Timer m_correction;
    struct Held {
        std::function<bool()> isOffTarget;
        std::function<void()> reveal;
        Instant until;
    };
    std::optional<Held> m_held;
    Timer m_heldReveal;
};

}
