#pragma once

#include <PlatformKit/Observable.h>
#include <RenderKit/ReaderDocument.h>
#include <RenderKit/ReaderEvent.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrel {

// Whether the reader has drawn the start of the document the pane last gave it. A long document
// takes the page a while: until its start is on screen, the pane says that it is loading, rather
// than show an empty page. Another version of the document shown (an edit, a change on disk)
// is drawn over the old one and waits for nothing. Main thread only.
class ReaderDrawing {
public:
    // Whether `document` is new to the reader, or the one it was given last (the same text and
    // file, told apart without keeping a copy of the text).
    bool isPresented(const ReaderDocument& document) const;
    // `document` goes to the reader; the number of this presentation.
    int present(const ReaderDocument& document);
    // The reader's report: the start of a presentation is on screen, all of it, or the page
    // has done with a render (it reports the outline after every one, whatever became of it);
    // or the page failed to load, try after try, or became ready after all.
    void handle(const ReaderEvent& event);
    // The page is being loaded again on a person's asking.
    void retried() { pageFailed.set(false); }
    // That presentation failed: nothing is coming. (One that succeeded may only have been handed
    // to a page not ready yet, which draws it later.)
    void presentationFailed(int presentation);
    // Nothing is shown any more.
    void reset();

    // True from a long new document's presentation until its start is on screen. A short one is
    // drawn before a person would notice the wait.
    Observable<bool> waiting { false };
    // True while the reader has given up loading its page: nothing will be drawn until it is
    // tried again.
    Observable<bool> pageFailed { false };

    static constexpr std::size_t longDocument = 1024 * 1024;

private:
    struct Fingerprint {
        std::optional<std::string> identity;
        std::optional<std::filesystem::path> fileURL;
        std::size_t size = 0;
        std::size_t hash = 0;
        friend bool operator==(const Fingerprint&, const Fingerprint&) = default;
    };
    static Fingerprint fingerprintOf(const ReaderDocument& document);

    std::optional<Fingerprint> m_presented;
    int m_presentation = 0;
};

}
