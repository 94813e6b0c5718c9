#pragma once

#include <RenderKit/ExportRenderer.h>
#include <RenderKit/ReaderWebView.h>

#include <gtk/gtk.h>

namespace ostrel {

struct ExportRenderer::Private {
    explicit Private(Clock& clock)
        : clock(clock)
    {
    }

    // Lays the web view out at this size (it is never shown, so nothing else does).
    void resize(int width, int height);
    // A page call whose failure does not matter; cancellation still ends the caller.
    Task<nlohmann::json> runQuietly(std::string body, nlohmann::json arguments = nlohmann::json::object());
    // The view as it is painted now; none when it could not be pictured. The caller owns it.
    Task<GdkTexture*> visibleTexture();

    Clock& clock;
    ExportRendering::ProgressHandler progress;
    std::shared_ptr<const HttpClient> httpClient;
    RemoteImage::Limits remoteImageLimits;
    std::unique_ptr<ReaderWebView> web;
    GtkWindow* window = nullptr; // owned by GTK's list of windows until destroyed
    int viewWidth = ExportRenderer::layoutWidth;
    int viewHeight = ExportRenderer::layoutHeight;
};

// The rectangle (in CSS pixels of a view `viewWidth` wide) of a snapshot as PNG bytes; none
// when the texture cannot be read or the rectangle lies outside it.
std::optional<ExportImage> cropToPNG(GdkTexture* texture, int viewWidth, double x, double y, double width, double height);

}
