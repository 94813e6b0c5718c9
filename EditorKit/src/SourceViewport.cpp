/*
 * Works out a source editor's insets and centring scroll, and holds back reports of bounds changes
 * that follow its own scrolling. Centring and scrolling to a place open a quiet time in which
 * bounds changes are dropped. Outside it, changes are gathered into a delayed report, and
 * personActed() ends the quiet early.
 */
#include <EditorKit/SourceViewport.h>

#include <algorithm>
#include <cmath>

namespace ostrel {

double SourceViewport::rounded(double value)
{
    return std::round(value);
}

double SourceViewport::horizontalInset(double width, double minimum, std::optional<int> columnCharacters, double digitWidth)
{
    if (!columnCharacters || width <= 0)
        return minimum;
    // Width 1000 with 80 characters of 8 gives (1000 - 640) / 2 = 180; a column wider than the
    // view goes negative and gets the minimum.
    return std::max(minimum, rounded((width - double(*columnCharacters) * digitWidth) * 0.5));
}

double SourceViewport::verticalInset(double height, bool centresLine, double topInset)
{
    if (centresLine)
        return std::max(baseInset, rounded(height * 0.5));
    return topInset + baseInset;
}

std::optional<double> SourceViewport::centringScroll(double caretMiddle, double containerOriginY, double visibleHeight,
    double documentHeight, double currentY)
{
    const double target = caretMiddle + containerOriginY - 0.5 * visibleHeight;
    // A document shorter than the view has no room to scroll, so the upper bound is 0.
    double y = target < 0 ? 0 : std::min(target, std::max(documentHeight - visibleHeight, 0.0));
    y = rounded(y);
    if (std::abs(y - currentY) <= smallestCentringScroll)
        return std::nullopt;
    return y;
}

SourceViewport::SourceViewport(Clock& clock)
    : m_clock(clock)
    , m_quietUntil(clock.now())
    , m_reportDueBy(clock.now())
{
}

void SourceViewport::didCentre()
{
    m_quietUntil = m_clock.now() + quietAfterCentring;
}

void SourceViewport::boundsChanged(std::function<void()> report)
{
    if (isQuiet())
        return;
    const auto now = m_clock.now();
    // Set by the first change of a burst alone, so steady changes can't postpone the report for
    // ever.
    if (!m_report.isPending())
        m_reportDueBy = now + longestReportWait;
    m_report = m_clock.schedule(std::clamp(m_reportDueBy - now, Duration::zero(), reportDelay), [this, report = std::move(report)] {
        // Quiet may have begun while the report waited.
        if (!isQuiet() && report)
            report();
    });
}

void SourceViewport::personActed()
{
    m_correction.cancel();
    // The minimum can end a quiet time but never start or lengthen one.
    m_quietUntil = std::min(m_quietUntil, m_clock.now());
}

void SourceViewport::didScrollTo(std::function<bool()> isOffTarget, std::function<void()> reveal)
{
    m_quietUntil = m_clock.now() + quietAfterScrollTo;
    m_report.cancel();
    m_correction = m_clock.schedule(correctionDelay, [this, isOffTarget = std::move(isOffTarget), reveal = std::move(reveal)] {
        if (!isOffTarget || !isOffTarget())
            return;
        // Renewed before reveal(), whose own scrolling would otherwise be reported.
        m_quietUntil = m_clock.now() + quietAfterScrollTo;
        if (reveal)
            reveal();
    });
}

}
