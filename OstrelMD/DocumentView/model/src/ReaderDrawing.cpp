#include <DocumentView/ReaderDrawing.h>

#include <functional>
#include <string_view>
#include <variant>

namespace ostrel {

ReaderDrawing::Fingerprint ReaderDrawing::fingerprintOf(const ReaderDocument& document)
{
    return { document.identity, document.fileURL, document.markdown.size(),
        std::hash<std::string_view>()(document.markdown) };
}

bool ReaderDrawing::isPresented(const ReaderDocument& document) const
{
    // Most versions of an edited text differ in length: those are told apart without reading
    // the whole text.
    if (!m_presented || m_presented->size != document.markdown.size() || m_presented->identity != document.identity
        || m_presented->fileURL != document.fileURL)
        return false;
    return *m_presented == fingerprintOf(document);
}

int ReaderDrawing::present(const ReaderDocument& document)
{
    auto fingerprint = fingerprintOf(document);
    const bool sameDocument = m_presented && m_presented->identity && m_presented->identity == fingerprint.identity;
    m_presented = std::move(fingerprint);
    if (!sameDocument)
        waiting.set(document.markdown.size() >= longDocument);
    return ++m_presentation;
}

void ReaderDrawing::handle(const ReaderEvent& event)
{
    if (std::holds_alternative<ReaderEvent::FirstScreen>(event.value) || std::holds_alternative<ReaderEvent::Rendered>(event.value)
        || std::holds_alternative<ReaderEvent::Outline>(event.value))
        waiting.set(false);
    if (std::holds_alternative<ReaderEvent::PageFailed>(event.value))
        pageFailed.set(true);
    else if (std::holds_alternative<ReaderEvent::Ready>(event.value))
        pageFailed.set(false);
}

void ReaderDrawing::presentationFailed(int presentation)
{
    // An earlier presentation that failed says nothing of the one now under way.
    if (presentation == m_presentation)
        waiting.set(false);
}

void ReaderDrawing::reset()
{
    m_presented.reset();
    waiting.set(false);
}

}
