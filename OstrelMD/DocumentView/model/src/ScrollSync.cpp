#include <DocumentView/ScrollSync.h>

#include <algorithm>
#include <utility>

namespace ostrel {

void ScrollSync::readerDidScroll(std::int64_t line)
{
    if (!isEnabled || m_editorLeads)
        return;
    auto now = m_clock.now();
    // The reader is moving because the editor told it to, or because it drew a new version.
    if (now < m_quietReaderUntil || (m_readerRedraws > 0 && now < m_redrawHeldUntil))
        return;
    // The place a drawing restores, after the person took the editor elsewhere meanwhile.
    if (m_readerDraws > 0 && m_editorLeadsDraw)
        return;
    m_quietEditorUntil = now + quietPeriod;
    // The person moved the reader: it stays where they took it.
    m_editorLineAfterDraw.reset();
    if (scrollEditor)
        scrollEditor(line);
}

void ScrollSync::editorDidScroll(std::int64_t line)
{
    if (!isEnabled)
        return;
    auto now = m_clock.now();
    if (now < m_quietEditorUntil)
        return;
    m_quietReaderUntil = now + quietPeriod;
    if (m_readerDraws > 0)
        m_editorLineAfterDraw = line;
    if (scrollReader)
        scrollReader(ReaderAnchor { static_cast<int>(line), 0 });
}

void ScrollSync::editorOpened(std::optional<std::int64_t> line)
{
    // Another editor's text: what the last one showed is followed no more, and nobody acted in it yet.
    m_editorLineAfterDraw.reset();
    m_editorLeadsDraw = false;
    m_editorLeads = false;
    if (!isEnabled || !line)
        return;
    m_quietEditorUntil = m_clock.now() + quietPeriod;
    if (scrollEditor)
        scrollEditor(*line);
}

void ScrollSync::editorToReader(std::int64_t line)
{
    m_editorLeads = false;
    readerDidScroll(line);
}

void ScrollSync::bothTo(std::int64_t line)
{
    if (!isEnabled)
        return;
    const auto until = m_clock.now() + quietPeriod;
    m_quietEditorUntil = until;
    m_quietReaderUntil = until;
    if (scrollEditor)
        scrollEditor(line);
    if (scrollReader)
        scrollReader(ReaderAnchor { static_cast<int>(line), 0 });
}

void ScrollSync::readerRedrawBegan()
{
    ++m_readerRedraws;
    m_redrawHeldUntil = m_clock.now() + longestRedraw;
}

void ScrollSync::readerRedrawEnded()
{
    if (m_readerRedraws == 0)
        return;
    --m_readerRedraws;
    // Its last scroll is reported a moment after it happened.
    holdReaderReports();
}

void ScrollSync::readerDrawBegan()
{
    ++m_readerDraws;
}

void ScrollSync::readerScrolled()
{
    holdReaderReports();
}

void ScrollSync::editorActed()
{
    m_quietEditorUntil = std::min(m_quietEditorUntil, m_clock.now());
    // Also over a drawing that begins after: the reader may start drawing only once the editor shows.
    m_editorLeadsDraw = true;
    m_editorLeads = true;
}

void ScrollSync::readerActed()
{
    m_editorLeads = false;
}

void ScrollSync::readerDrawEnded()
{
    if (m_readerDraws == 0)
        return;
    --m_readerDraws;
    if (m_readerDraws > 0)
        return;
    // The place the drawing restored is reported a moment after it ends: beside a person acting in
    // the editor, that late report must not take the editor back.
    if (std::exchange(m_editorLeadsDraw, false))
        holdReaderReports();
    if (!m_editorLineAfterDraw)
        return;
    const auto line = *std::exchange(m_editorLineAfterDraw, std::nullopt);
    if (!isEnabled)
        return;
    holdReaderReports();
    if (scrollReader)
        scrollReader(ReaderAnchor { static_cast<int>(line), 0 });
}

}
