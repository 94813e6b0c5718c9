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
    double y = target < 0 ? 0 : std::min(target, std::max(documentHeight - visibleHeight, 0.0));
    y = rounded(y);
    if (std::abs(y - currentY) <= smallestCentringScroll)
        return std::nullopt;
    return y;
}

SourceViewport::SourceViewport(Clock& clock)
    : m_clock(clock)
    , m_quietUntil(clock.now())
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
    m_report = m_clock.schedule(reportDelay, [this, report = std::move(report)] {
        if (!isQuiet() && report)
            report();
    });
}

void SourceViewport::didScrollTo(std::function<bool()> isOffTarget, std::function<void()> reveal)
{
    m_quietUntil = m_clock.now() + quietAfterScrollTo;
    m_held = Held { isOffTarget, reveal, m_clock.now() + holdAfterScrollTo };
    m_report.cancel();
    m_correction = m_clock.schedule(correctionDelay, [this, isOffTarget = std::move(isOffTarget), reveal = std::move(reveal)] {
        if (!isOffTarget || !isOffTarget())
            return;
        m_quietUntil = m_clock.now() + quietAfterScrollTo;
        if (reveal)
            reveal();
    });
}

void SourceViewport::textHeightChanged()
{
    if (!m_held)
        return;
    if (m_clock.now() >= m_held->until) {
        m_held.reset();
        return;
    }
    // From the main loop, once the text view is done measuring for now: scrolling it while it
    // measures is refused. One pending reveal stands for every change meanwhile.
    if (m_heldReveal.isPending())
        return;
    m_heldReveal = m_clock.schedule(Duration::zero(), [this] {
        if (!m_held || m_clock.now() >= m_held->until || !m_held->isOffTarget || !m_held->isOffTarget())
            return;
        m_quietUntil = m_clock.now() + quietAfterScrollTo;
        m_report.cancel();
        auto reveal = m_held->reveal;
        if (reveal)
            reveal();
    });
}

}
