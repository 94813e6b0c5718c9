/*
 * Adapts a RenderKit reader controller to the reader interface the document view uses. Calls go
 * straight through with no checks or waiting here, and tasks come back as the controller made
 * them. The image settings and the event handler are assigned to the controller's own fields,
 * which is where their state lives.
 */
#include <DocumentView/ReaderControllerReader.h>

#include <RenderKit/ReaderController.h>

namespace ostrel {

// Not a coroutine: both arguments are moved on and the controller's task is returned, so the
// result and any failure reach the caller directly.
Task<std::optional<LineDiffResult>> ReaderControllerReader::present(ReaderDocument document, std::optional<ReaderAnchor> restoring)
{
    return m_controller.present(std::move(document), std::move(restoring));
}

Task<int> ReaderControllerReader::markChanges(std::vector<std::pair<int, int>> ranges)
{
    return m_controller.markChanges(std::move(ranges));
}

Task<void> ReaderControllerReader::clearChanges()
{
    return m_controller.clearChanges();
}

// Only stores the new access in place of the old. Reloading the images is a separate call,
// `reloadLocalImages`.
void ReaderControllerReader::setLocalImageAccess(LocalImageAccess access)
{
    m_controller.assets().localImageAccess = std::move(access);
}

void ReaderControllerReader::setDocumentImageLoader(ImageLoader loader)
{
    m_controller.assets().documentImageLoader = std::move(loader);
}

// There is one handler at a time, so a later call replaces the earlier one.
void ReaderControllerReader::setEventHandler(std::function<void(const ReaderEvent&)> handler)
{
    m_controller.onEvent = std::move(handler);
}

Task<void> ReaderControllerReader::scroll(ReaderAnchor anchor)
{
    return m_controller.scroll(anchor);
}

Task<void> ReaderControllerReader::untilDrawn()
{
    return m_controller.untilDrawn();
}

Task<void> ReaderControllerReader::reloadLocalImages()
{
    return m_controller.reloadLocalImages();
}

void ReaderControllerReader::setRemoteImagesAllowed(bool allowed)
{
    m_controller.setRemoteImagesAllowed(allowed);
}

Task<FindResult> ReaderControllerReader::find(std::string query)
{
    return m_controller.find(std::move(query));
}

Task<FindResult> ReaderControllerReader::findNext()
{
    return m_controller.findNext();
}

Task<FindResult> ReaderControllerReader::findPrevious()
{
    return m_controller.findPrevious();
}

Task<void> ReaderControllerReader::clearFind()
{
    return m_controller.clearFind();
}

bool ReaderControllerReader::pageFailed() const
{
    return m_controller.pageFailed();
}

void ReaderControllerReader::retryPage()
{
    m_controller.retryPage();
}

}
