#pragma once

#include <DocumentView/Banner.h>
#include <DocumentView/DocumentReader.h>
#include <DocumentView/HeadingList.h>

#include <PlatformKit/Observable.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <RenderKit/ReaderEvent.h>
#include <RenderKit/ReaderPageProtocol.h>
#include <RenderKit/RenderedHeading.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class RichTextController;

// The reader state of one reader window that outlives a document pane's content: the reader, the
// outline the page reports and the heading it is at, the banner over the document and the find
// state. Find runs in the attached rich-text editor while there is one, else in the reader.
// Observables notify only on a real change. Main thread only.
class ReaderSession {
public:
    explicit ReaderSession(DocumentReader& reader);
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    DocumentReader& reader() { return m_reader; }

    Observable<std::optional<Banner>>& banner() { return m_banner; }
    const Banner* currentBanner() const { return m_banner.get() ? &*m_banner.get() : nullptr; }
    // Sets `banner` unless a stronger one is up.
    void raise(const Banner& banner);
    // Removes the banner; writes only when one is up.
    void clearBanner();

    // Levels 1 to 4 of the page's outline, in document order, and the document it was told for.
    // The reader keeps its page while the pane shows nothing and does not tell the outline again
    // for the same document, so the outline stays with its document: a panel shows it only for
    // that one. When every heading the page told is listed, the page's own list is held.
    Observable<HeadingList> headings { {} };
    Observable<std::optional<Uuid>> headingsDocument { std::nullopt };
    Observable<std::optional<std::string>> currentHeadingID { std::nullopt };
    // The heading a person last chose to read (the outline), written at every choice: the reader
    // goes there as the person's own scroll, which the other half of Split follows.
    Observable<std::optional<std::string>> chosenHeading { std::nullopt, NotifyOn::everyWrite };
    Observable<bool> findShown { false };
    Observable<std::string> findQuery { std::string() };
    Observable<FindResult> findResult { FindResult::none() };

    // One report of the reader page: outline, anchor, a failed page (an empty outline) and Escape
    // concern the session. `document` is the one shown as the report came.
    void handle(const ReaderEvent& event, std::optional<Uuid> document = std::nullopt);
    // The editor searched instead of the reader; none returns to the reader. Held weakly: an
    // editor that goes away without being detached stops being searched.
    Task<void> attachRichEditor(RichTextController* editor);
    RichTextController* richEditor() const;

    Task<void> runFind();
    Task<void> findNext();
    Task<void> findPrevious();
    Task<void> closeFind();
    // "", "No matches", or "3 of 12".
    std::string findStatus() const;
    Task<void> scrollToHeading(std::string id);
    // Removes the "updated" banner (no other) and the page's change marks.
    Task<void> dismissChanges();

    // An outline of `document` made from its text, shown while the page draws a long one: only
    // until the page tells that document's own, which replaces it, and never over that.
    void showSourceOutline(std::vector<RenderedHeading> made, const Uuid& document);
    // An outline of `document` made from an edited text, newer than any the page told: it
    // replaces the one shown, until the page tells the outline of what it draws next.
    void showEditedOutline(std::vector<RenderedHeading> made, const Uuid& document);
    // The window has no document: banner and find state go; the outline stays with its document.
    void reset();
    // The document shown makes way for another: its outline goes until that one reports its own.
    void clearOutline();

private:
    Task<void> step(bool forward);
    void setCurrentHeading(int line);
    // The line the reader stands at in `document`: where it last said it was, else the top.
    int lineReadIn(const std::optional<Uuid>& document) const;

    DocumentReader& m_reader;
    // The list the page told that `headings` was made from, until `headings` is written otherwise:
    // the page tells the same list after each render that kept it, which then costs nothing.
    std::shared_ptr<const std::vector<RenderedHeading>> m_toldHeadings;
    Subscription m_headingsWritten;
    Observable<std::optional<Banner>> m_banner { std::nullopt };
    RichTextController* m_richEditor = nullptr;
    std::weak_ptr<bool> m_richEditorAlive;
    // Where the reader last said it stands, and in which document. The page tells its outline
    // after every render, which keeps its place: the heading read there stays the current one.
    struct ReadPlace {
        std::optional<Uuid> document;
        int line = 0;
    };
    std::optional<ReadPlace> m_readPlace;
};

}
