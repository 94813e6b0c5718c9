/*
 * Puts off making the web view until reader() is first called, which widget(), controller() and
 * present() do. Settings that arrive earlier wait in members, and reader() passes them on once;
 * later ones go straight to the live reader. Calls that only make sense on a page, such as
 * marking, finding and scrolling, don't create one: they fall back to an empty task or to the base
 * class.
 */
#include <DocumentView/WebDocumentReader.h>

#include <RenderKit/ReaderController.h>

namespace ostrel {

namespace {

// Gives markChanges() a task to return without a page: awaiting it yields 0.
Task<int> nothingMarked()
{
    co_return 0;
}

Task<void> nothingToDo()
{
    co_return;
}

}

WebDocumentReader::WebDocumentReader(Clock& clock)
    : m_clock(clock)
{
}

// The controller refers to the view: it goes first.
WebDocumentReader::~WebDocumentReader()
{
    m_reader.reset();
    m_webView.reset();
}

ReaderControllerReader& WebDocumentReader::reader()
{
    if (m_reader)
        return *m_reader;
    // The view comes first: the reader is built on its controller.
    m_webView = std::make_unique<ReaderWebView>(ReaderAppearance::standard(), m_clock);
    m_reader = std::make_unique<ReaderControllerReader>(m_webView->controller());
    // Started before the reader is returned, so before the first present() reaches it.
    if (m_look)
        startDetached(m_webView->controller().apply(m_look->appearance, m_look->theme));
    // The kept values can be moved out, as this part runs once and the setters bypass the members
    // from then on.
    if (m_localImageAccess)
        m_reader->setLocalImageAccess(std::move(m_localImageAccess));
    if (m_imageLoader)
        m_reader->setDocumentImageLoader(std::move(m_imageLoader));
    if (m_eventHandler)
        m_reader->setEventHandler(std::move(m_eventHandler));
    // Tests whether a choice was made, not what it was: a kept false is passed on too.
    if (m_remoteImagesAllowed)
        m_reader->setRemoteImagesAllowed(*m_remoteImagesAllowed);
    return *m_reader;
}

GtkWidget* WebDocumentReader::widget()
{
    // Called for its effect: it makes m_webView, which is null until then.
    reader();
    return m_webView->widget();
}

ReaderController& WebDocumentReader::controller()
{
    return reader().controller();
}

void WebDocumentReader::applyLook(ReaderAppearance appearance, ReaderAppearance::Theme theme)
{
    if (m_webView) {
        startDetached(m_webView->controller().apply(std::move(appearance), theme));
        return;
    }
    // Only the last look set before the view exists is kept.
    m_look = Look { std::move(appearance), theme };
}

Task<std::optional<LineDiffResult>> WebDocumentReader::present(ReaderDocument document, std::optional<ReaderAnchor> restoring)
{
    return reader().present(std::move(document), std::move(restoring));
}

Task<int> WebDocumentReader::markChanges(std::vector<std::pair<int, int>> ranges)
{
    // Without a reader the ranges are dropped, not kept for a later page.
    return m_reader ? m_reader->markChanges(std::move(ranges)) : nothingMarked();
}

Task<void> WebDocumentReader::clearChanges()
{
    return m_reader ? m_reader->clearChanges() : nothingToDo();
}

void WebDocumentReader::setLocalImageAccess(LocalImageAccess access)
{
    if (m_reader)
        m_reader->setLocalImageAccess(std::move(access));
    else
        m_localImageAccess = std::move(access);
}

void WebDocumentReader::setDocumentImageLoader(ImageLoader loader)
{
    if (m_reader)
        m_reader->setDocumentImageLoader(std::move(loader));
    else
        m_imageLoader = std::move(loader);
}

void WebDocumentReader::setEventHandler(std::function<void(const ReaderEvent&)> handler)
{
    if (m_reader)
        m_reader->setEventHandler(std::move(handler));
    else
        m_eventHandler = std::move(handler);
}

Task<void> WebDocumentReader::scroll(ReaderAnchor anchor)
{
    // Naming the base class skips virtual dispatch; a plain scroll(anchor) would call this method
    // again without end.
    return m_reader ? m_reader->scroll(anchor) : DocumentReader::scroll(anchor);
}

Task<void> WebDocumentReader::untilDrawn()
{
    return m_reader ? m_reader->untilDrawn() : DocumentReader::untilDrawn();
}

Task<void> WebDocumentReader::reloadLocalImages()
{
    return m_reader ? m_reader->reloadLocalImages() : DocumentReader::reloadLocalImages();
}

void WebDocumentReader::setRemoteImagesAllowed(bool allowed)
{
    if (m_reader)
        m_reader->setRemoteImagesAllowed(allowed);
    else
        m_remoteImagesAllowed = allowed;
}

Task<FindResult> WebDocumentReader::find(std::string query)
{
    return m_reader ? m_reader->find(std::move(query)) : DocumentReader::find(std::move(query));
}

Task<FindResult> WebDocumentReader::findNext()
{
    return m_reader ? m_reader->findNext() : DocumentReader::findNext();
}

Task<FindResult> WebDocumentReader::findPrevious()
{
    return m_reader ? m_reader->findPrevious() : DocumentReader::findPrevious();
}

Task<void> WebDocumentReader::clearFind()
{
    return m_reader ? m_reader->clearFind() : DocumentReader::clearFind();
}

bool WebDocumentReader::pageFailed() const
{
    // False also before a page is made, and asking doesn't make one.
    return m_reader && m_reader->pageFailed();
}

void WebDocumentReader::retryPage()
{
    if (m_reader)
        m_reader->retryPage();
}

}
