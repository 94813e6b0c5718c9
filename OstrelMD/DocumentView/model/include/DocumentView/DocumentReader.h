#pragma once

#include <PlatformKit/Task.h>
#include <RenderKit/AssetSchemeHandler.h>
#include <RenderKit/LineDiff.h>
#include <RenderKit/ReaderAnchor.h>
#include <RenderKit/ReaderDocument.h>
#include <RenderKit/ReaderEvent.h>
#include <RenderKit/ReaderPageProtocol.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel {

// What the pane asks of the window's reader. The application adapts the ReaderController;
// tests record the calls.
class DocumentReader {
public:
    using LocalImageAccess = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& image)>;
    using ImageLoader = std::function<void(const std::string& source, std::function<void(std::optional<AssetData>)> reply)>;

    virtual ~DocumentReader() = default;
    // Shows `document`; answers the line changes against the document shown before, or none when
    // there was none.
    virtual Task<std::optional<LineDiffResult>> present(ReaderDocument document, std::optional<ReaderAnchor> restoring) = 0;
    // Marks the changed line ranges; answers how many sections the page marked.
    virtual Task<int> markChanges(std::vector<std::pair<int, int>> ranges) = 0;
    virtual Task<void> clearChanges() = 0;
    // Which folder grant lets the reader show a local image; none refuses it.
    virtual void setLocalImageAccess(LocalImageAccess access) = 0;
    // Where the images of a GitHub document come from; none: images come from the file system.
    virtual void setDocumentImageLoader(ImageLoader loader) = 0;

    // The page's reports and the calls of the loaded pane, the split view and the find bar. A
    // reader without a page (tests) ignores them.
    virtual void setEventHandler(std::function<void(const ReaderEvent&)>) { }
    virtual Task<void> scroll(ReaderAnchor) { co_return; }
    // Ends once the page has drawn what it shows now: a scroll's end is its place set, not shown.
    virtual Task<void> untilDrawn() { co_return; }
    virtual Task<void> reloadLocalImages() { co_return; }
    virtual void setRemoteImagesAllowed(bool) { }
    virtual Task<FindResult> find(std::string) { co_return FindResult::none(); }
    virtual Task<FindResult> findNext() { co_return FindResult::none(); }
    virtual Task<FindResult> findPrevious() { co_return FindResult::none(); }
    virtual Task<void> clearFind() { co_return; }
    // Whether the page failed to load, try after try (told as ReaderEvent::PageFailed); and
    // loading it again, with all its tries, when a person asks.
    virtual bool pageFailed() const { return false; }
    virtual void retryPage() { }
};

}
