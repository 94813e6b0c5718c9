#pragma once

#include <PlatformKit/Observable.h>
#include <RenderKit/ReaderDocument.h>
#include <RenderKit/ReaderEvent.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace ostrel {

// Whether the reader has drawn the start of the document the pane last gave it. A long document
// takes the page a while: until its start is on screen, the pane says that it is loading, rather
// than show an empty page. Another version of the document shown (an edit, a change on disk)
// is drawn over the old one and waits for nothing. Main thread only.
class ReaderDrawing {
public:
    // Whether `document` is the one the pane shows, as given to the reader last (the same text
    // and file, told apart by the text shared with the reader, not a copy or hash of it).
    bool isPresented(const ReaderDocument& document) const;
    // Whether the reader was given a version of this document last (so `document` is an edit of it,
    // or a change on disk, and not another document).
    bool holdsVersionOf(const std::optional<std::string>& identity) const;
    // `document` goes to the reader; the number of this presentation. Another document than the
    // one whose page failed is no failure of its own: it is waited for, whatever its length,
    // until it is drawn or the reader says the page failed for it too.
    int present(const ReaderDocument& document);
    // `document` goes to the reader once the reader is on screen: a long new one is waited for
    // from now, so that what the reader still shows never stands in for it.
    void expect(const ReaderDocument& document);
    // The reader's report: the start of a presentation is on screen, all of it, or the page
    // has done with a render (it reports the outline after every one, whatever became of it);
    // or the page failed to load, try after try, or became ready after all. The reader draws one
    // presentation after another: while an earlier one is still under way, the reports are that one's.
    void handle(const ReaderEvent& event);
    // The page is being loaded again on a person's asking.
    void retried()
    {
        pageFailed.set(false);
        m_failedSinceReady = false;
    }
    // That presentation ended; when it failed, nothing is coming of it. (One that succeeded may
    // only have been handed to a page not ready yet, which draws it later.)
    void presentationEnded(int presentation, bool failed);
    // After the newest presentation ended: whether the reader's page has failed now. A reader
    // that refuses the document at once says nothing again; one that loads its page again for it
    // (another document, a new version) is waited for until it draws.
    void pageFailedAfter(int presentation, bool failed);
    // The pane shows no document any more, nor a failure. The reader still holds the last one:
    // given it again, it draws nothing anew, so that one is not waited for.
    void reset();

    // True from a long new document's presentation until its start is on screen. A short one is
    // drawn before a person would notice the wait.
    Observable<bool> waiting { false };
    // True while the reader has given up loading its page: nothing will be drawn until it is
    // tried again.
    Observable<bool> pageFailed { false };

    static constexpr std::size_t longDocument = 1024 * 1024;

private:
    // The text is shared: hashing a long one on every edit held the main loop, and the same text
    // is most often the very one shared, compared without reading it.
    struct Fingerprint {
        std::optional<std::string> identity;
        std::optional<std::filesystem::path> fileURL;
        SharedText markdown;
        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };
    static Fingerprint fingerprintOf(const ReaderDocument& document);

    // What the reader was given last, and whether the pane shows it.
    std::optional<Fingerprint> m_presented;
    bool m_shown = false;
    int m_presentation = 0;
    // Presentations given to the reader that have not ended yet.
    std::set<int> m_underway;
    // A new document is waited for that the reader has not been given yet: what it reports is
    // another's.
    bool m_expecting = false;
    // The reader's page failed and has not become ready since, whether or not the failure shows.
    bool m_failedSinceReady = false;
};

}
