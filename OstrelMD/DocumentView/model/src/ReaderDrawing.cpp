#include <DocumentView/ReaderDrawing.h>

#include <functional>
#include <utility>
#include <string_view>
#include <variant>

namespace ostrel {

ReaderDrawing::Fingerprint ReaderDrawing::fingerprintOf(const ReaderDocument& document)
{
    return { document.identity, document.fileURL, document.markdown };
}

bool ReaderDrawing::isPresented(const ReaderDocument& document) const
{
    // Most versions of an edited text differ in length: those are told apart without reading
    // the whole text.
    if (!m_shown || !m_presented || m_presented->markdown.size() != document.markdown.size() || m_presented->identity != document.identity
        || m_presented->fileURL != document.fileURL)
        return false;
    return *m_presented == fingerprintOf(document);
}

bool ReaderDrawing::holdsVersionOf(const std::optional<std::string>& identity) const
{
    return m_presented && m_presented->identity && m_presented->identity == identity;
}

int ReaderDrawing::present(const ReaderDocument& document)
{
    auto fingerprint = fingerprintOf(document);
    const bool sameDocument = holdsVersionOf(fingerprint.identity);
    m_presented = std::move(fingerprint);
    m_shown = true;
    const bool expected = std::exchange(m_expecting, false);
    if (!sameDocument) {
        // One document's failure never stands under another: that one is waited for instead, as
        // it was while expected.
        waiting.set(document.markdown.size() >= longDocument || m_failedSinceReady || (expected && waiting.get()));
        pageFailed.set(false);
    }
    m_underway.insert(++m_presentation);
    return m_presentation;
}

void ReaderDrawing::expect(const ReaderDocument& document)
{
    if (!holdsVersionOf(document.identity)) {
        waiting.set(document.markdown.size() >= longDocument || m_failedSinceReady);
        pageFailed.set(false);
        m_expecting = true;
    }
}

void ReaderDrawing::handle(const ReaderEvent& event)
{
    if (m_expecting || (!m_underway.empty() && *m_underway.begin() < m_presentation))
        return;
    if (std::holds_alternative<ReaderEvent::FirstScreen>(event.value) || std::holds_alternative<ReaderEvent::Rendered>(event.value)
        || std::holds_alternative<ReaderEvent::Outline>(event.value))
        waiting.set(false);
    if (std::holds_alternative<ReaderEvent::PageFailed>(event.value)) {
        // Nothing is coming: the failure is what the reader shows, not a wait.
        waiting.set(false);
        pageFailed.set(true);
        m_failedSinceReady = true;
    } else if (std::holds_alternative<ReaderEvent::Ready>(event.value)) {
        pageFailed.set(false);
        m_failedSinceReady = false;
    }
}

void ReaderDrawing::presentationEnded(int presentation, bool failed)
{
    m_underway.erase(presentation);
    // An earlier presentation that failed says nothing of the newest.
    if (failed && presentation == m_presentation && !m_expecting)
        waiting.set(false);
}

void ReaderDrawing::pageFailedAfter(int presentation, bool failed)
{
    if (presentation != m_presentation || m_expecting || failed == pageFailed.get())
        return;
    if (failed)
        m_failedSinceReady = true;
    pageFailed.set(failed);
    waiting.set(!failed);
}

void ReaderDrawing::reset()
{
    m_shown = false;
    m_expecting = false;
    waiting.set(false);
    // No failure stands while the pane shows no document; given one, the reader says whether
    // it fails.
    pageFailed.set(false);
}

}
