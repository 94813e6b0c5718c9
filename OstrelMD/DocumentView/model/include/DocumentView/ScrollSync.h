#pragma once

#include <PlatformKit/Clock.h>
#include <RenderKit/ReaderAnchor.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

namespace ostrel {

// Couples the scrolling of the editor and the reader in split mode: each side reports the source
// line at its top and the other side is scrolled to it. After a coupled scroll the follower's own
// reports are ignored for `quietPeriod`, so the echo of the programmatic scroll does not bounce
// back. Main thread; one per document pane.
class ScrollSync {
public:
    static constexpr Duration quietPeriod = std::chrono::milliseconds(600);

    // `clock` must outlive the object.
    explicit ScrollSync(Clock& clock)
        : m_clock(clock)
        , m_quietEditorUntil(clock.now())
        , m_quietReaderUntil(clock.now())
        , m_redrawHeldUntil(clock.now())
    {
    }

    std::function<void(ReaderAnchor)> scrollReader;
    std::function<void(std::int64_t line)> scrollEditor;
    bool isEnabled = false;

    void readerDidScroll(std::int64_t line);
    void editorDidScroll(std::int64_t line);
    // An editor opened beside the reader standing at `line` (the document's reading position) is
    // scrolled there, its own reports from before it got there ignored for the quiet period; with
    // no line (a document never read) it stays where it opened.
    void editorOpened(std::optional<std::int64_t> line);
    // Both sides go to `line`, the place of an editor that gave way to them (the rich-text page);
    // what either reports of getting there is ignored for the quiet period.
    void bothTo(std::int64_t line);
    // The reader draws a new version of the text (each keystroke's, in split mode) and goes back to
    // where it was: what it reports meanwhile, and for `quietPeriod` after, is that redraw and not
    // a person scrolling it, and must not take the editor away from the caret. Each began redraw
    // ends once; the reader's reports count again at most `longestRedraw` after the last began.
    void readerRedrawBegan();
    void readerRedrawEnded();
    static constexpr Duration longestRedraw = std::chrono::seconds(10);
    // The reader draws a document (a first drawing or a new version) and ends at a place of its own,
    // where it was or the place restored: the editor's move meanwhile is followed once the last
    // drawing under way ends, or the reader would stay away from where the person types.
    void readerDrawBegan();
    void readerDrawEnded();
    // The reader got to where the editor sent it: its own reports of that place are its echo for
    // `quietPeriod` from now (a page busy drawing scrolls long after it was asked).
    void readerScrolled();
    // The person acted in the editor (a key, a click, scrolling it): its next report of its top line
    // is theirs and goes to the reader, and what the reader reports of a drawing under way or begun
    // after (the place it restores) no longer takes the editor away from them; the reader follows
    // the editor once it has drawn. From then on the reader's reports take the editor nowhere, however
    // late they come (a busy page reports the place the editor sent it to, or a redraw restored,
    // seconds after), until the person acts in the reader.
    void editorActed();
    // The person acted in the reader (a key, a click, the wheel, a heading chosen in the outline):
    // its reports are theirs again and the editor follows them.
    void readerActed();
    // The pane turned to Split beside the reader standing at `line`: the editor goes there, whoever
    // led before.
    void editorToReader(std::int64_t line);
    bool editorLeads() const { return m_editorLeads; }

    Instant quietEditorUntil() const { return m_quietEditorUntil; }
    Instant quietReaderUntil() const { return m_quietReaderUntil; }

private:
    // The reader's reports are its echo for the quiet period from now.
    void holdReaderReports() { m_quietReaderUntil = std::max(m_quietReaderUntil, m_clock.now() + quietPeriod); }

    Clock& m_clock;
    Instant m_quietEditorUntil;
    Instant m_quietReaderUntil;
    int m_readerRedraws = 0;
    Instant m_redrawHeldUntil;
    int m_readerDraws = 0;
    std::optional<std::int64_t> m_editorLineAfterDraw;
    bool m_editorLeadsDraw = false;
    bool m_editorLeads = false;
};

}
