#include <DocumentView/ReaderControllerReader.h>

#include <RenderKit/ReaderController.h>

namespace ostrel {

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

void ReaderControllerReader::setLocalImageAccess(LocalImageAccess access)
{
    m_controller.assets().localImageAccess = std::move(access);
}

void ReaderControllerReader::setDocumentImageLoader(ImageLoader loader)
{
    m_controller.assets().documentImageLoader = std::move(loader);
}

}
