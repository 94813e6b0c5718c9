#pragma once

#include <RenderKit/ExportRendering.h>
#include <RenderKit/PaperSize.h>
#include <RenderKit/ReaderController.h>
#include <RenderKit/RemoteImage.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class ReaderWebView;

struct ExportRendererOptions {
    // The HTTP client for remote images; the renderer's own when empty (tests pass one that
    // trusts their server).
    std::shared_ptr<const HttpClient> httpClient {};
    RemoteImage::Limits remoteImageLimits {};
};

// Renders one document in the reader page, in a web view that is never shown, at a fixed
// layout width, and hands out what exports need: a self-contained HTML page, a PDF, diagram
// snapshots and the bytes of the document's images. One renderer per export: make it, load
// once, take outputs, close. Main thread only. Part of RenderKitWebView.
class ExportRenderer : public ExportRendering {
public:
    using LocalImageAccess = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    using Options = ExportRendererOptions;

    static constexpr int layoutWidth = 800;
    static constexpr int layoutHeight = 1100;

    // `clock` times the load and must outlive the renderer. The page starts loading at once.
    ExportRenderer(LocalImageAccess localImageAccess, bool remoteImagesAllowed, Clock& clock = Clock::system(),
        Options options = {});
    ~ExportRenderer() override;
    ExportRenderer(const ExportRenderer&) = delete;
    ExportRenderer& operator=(const ExportRenderer&) = delete;

    ReaderController& reader();
    void setDocumentImageLoader(ImageLoader loader) override;
    void setProgressHandler(ProgressHandler handler) override;

    // Shows the document in export mode, with the diagrams the open readers have drawn offered
    // to it; returns once it is rendered, its diagrams settled and
    // its images loaded or given up. Throws Failure (timedOut) when `timeout` passes with no
    // diagram drawn, Cancelled, or the page's error.
    Task<> load(ReaderDocument document, Duration timeout) override;
    // One entry per diagram the page lists, in its order; none where capturing failed. Throws
    // only the page's error for the list.
    Task<std::vector<std::optional<ExportImage>>> diagramImages() override;
    // The bytes of an image as written in the markdown; none when it cannot be had.
    Task<std::optional<AssetData>> imageData(std::string source) override;
    // The self-contained page. Throws the page's error or Cancelled.
    Task<std::string> html(std::string title) override;
    // The PDF bytes on that paper, with the page's links and `title` as the document's title.
    // Throws Failure (noOutput) when no PDF came out.
    Task<std::string> pdf(PaperSize paper, std::string title = {}) override;
    // Takes the web view out of its window, closes the window and ends the page's process, so
    // that nothing of a cancelled export goes on working.
    void close() override;

    // The folder the PDF is printed into before it is read back (tests look into it).
    static std::filesystem::path temporaryFolder();

private:
    Task<std::optional<AssetData>> loadImage(std::string url);
    Task<> waitUntil(std::function<bool()> condition, Instant deadline);
    Task<> offerReadersDrawings();
    Task<> waitForDiagrams(std::function<bool()> settled, Instant& deadline, Duration timeout);

    struct Private;
    std::unique_ptr<Private> m_private;
};

}
