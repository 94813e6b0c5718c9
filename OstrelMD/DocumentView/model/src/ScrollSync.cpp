#include <DocumentView/ScrollSync.h>

namespace ostrel {

void ScrollSync::readerDidScroll(std::int64_t line)
{
    if (!isEnabled)
        return;
    auto now = m_clock.now();
    // The reader is moving because the editor told it to.
    if (now < m_quietReaderUntil)
        return;
    m_quietEditorUntil = now + quietPeriod;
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
    if (scrollReader)
        scrollReader(ReaderAnchor { static_cast<int>(line), 0 });
}

void ScrollSync::editorOpened(std::int64_t line)
{
    if (!isEnabled)
        return;
    m_quietEditorUntil = m_clock.now() + quietPeriod;
    if (scrollEditor)
        scrollEditor(line);
}

}
