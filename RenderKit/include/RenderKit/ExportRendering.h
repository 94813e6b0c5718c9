#pragma once

#include <RenderKit/AssetSchemeHandler.h>
#include <RenderKit/PaperSize.h>
#include <RenderKit/ReaderDocument.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// A snapshot of one rendered diagram: PNG bytes, the bitmap's size, the size on the page.
struct ExportImage {
    std::string png;
    int pixelWidth = 0;
    int pixelHeight = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const ExportImage&, const ExportImage&) = default;
};

// What an export renderer failed at. The cases carry no text; callers word the message.
class ExportRenderingFailure : public std::exception {
public:
    enum class Code { timedOut, noOutput };
    explicit ExportRenderingFailure(Code code)
        : m_code(code)
    {
    }
    Code code() const { return m_code; }
    const char* what() const noexcept override
    {
        return m_code == Code::timedOut ? "ExportRenderer: timed out" : "ExportRenderer: no output";
    }
    friend bool operator==(const ExportRenderingFailure& a, const ExportRenderingFailure& b) { return a.m_code == b.m_code; }

private:
    Code m_code;
};

// How far the drawing of a loading document's diagrams has come.
struct ExportProgress {
    int drawn = 0;
    int count = 0;

    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};

// What exports need of a renderer that shows one document the way the reader does. The web
// view renderer (ExportRenderer) implements it; display-free code and its tests use this.
class ExportRendering {
public:
    using Failure = ExportRenderingFailure;
    using ImageLoader = std::function<void(const std::string& source, std::function<void(std::optional<AssetData>)> reply)>;

    using ProgressHandler = std::function<void(ExportProgress)>;

    virtual ~ExportRendering() = default;

    // Told, while load() waits for the diagrams, each time more of them are drawn. Set before load().
    virtual void setProgressHandler(ProgressHandler handler) { (void)handler; }

    // Loads images written without a scheme from somewhere else than beside the document
    // (a GitHub document's images). Set before load().
    virtual void setDocumentImageLoader(ImageLoader loader) = 0;
    // Shows the document; throws Failure (timedOut), Cancelled or the page's error.
    virtual Task<> load(ReaderDocument document, Duration timeout) = 0;
    // One entry per diagram in page order; none where capturing failed.
    virtual Task<std::vector<std::optional<ExportImage>>> diagramImages() = 0;
    // The bytes of an image as written in the markdown; none when it cannot be had.
    virtual Task<std::optional<AssetData>> imageData(std::string source) = 0;
    virtual Task<std::string> html(std::string title) = 0;
    // `title` is the PDF's document title. Throws Failure (noOutput) when no PDF came out.
    virtual Task<std::string> pdf(PaperSize paper, std::string title = {}) = 0;
    virtual void close() = 0;
};

}
