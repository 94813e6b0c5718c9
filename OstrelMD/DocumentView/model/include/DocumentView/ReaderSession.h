#pragma once

#include <DocumentView/Banner.h>
#include <DocumentView/DocumentReader.h>

#include <PlatformKit/Observable.h>

#include <optional>

namespace ostrel {

// The per-window state of the reader that outlives a document pane's content: the banner and
// the reader itself. Main thread only.
class ReaderSession {
public:
    explicit ReaderSession(DocumentReader& reader)
        : m_reader(reader)
    {
    }
    ReaderSession(const ReaderSession&) = delete;
    ReaderSession& operator=(const ReaderSession&) = delete;

    DocumentReader& reader() { return m_reader; }

    // Notifies only when the banner changes.
    Observable<std::optional<Banner>>& banner() { return m_banner; }
    const Banner* currentBanner() const { return m_banner.get() ? &*m_banner.get() : nullptr; }
    // Sets `banner` unless a stronger one is up.
    void raise(const Banner& banner);
    // Removes the banner; writes only when one is up.
    void clearBanner();
    // Bars shown is the view's; here the per-document state: no banner.
    void reset();

private:
    DocumentReader& m_reader;
    Observable<std::optional<Banner>> m_banner { std::nullopt };
};

}
