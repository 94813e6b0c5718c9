/*
 * Turns a Markdown document into the bytes of a Word file. The text without its front matter
 * becomes a block model on a worker, the pictures that model names and the drawn diagrams are then
 * fetched through the renderer, and a second worker step writes the docx from all of it. Pictures
 * are handed over by source text, diagrams by position.
 */
#include <FileCommands/WordExport.h>

#include <FileCommands/PictureSize.h>

#include <DocumentKit/MarkdownDocument.h>
#include <ExportKit/DocxWriter.h>
#include <RenderKit/FrontMatter.h>
#include <RenderKit/ScriptRenderer.h>

#include <cmath>
#include <iterator>

namespace ostrel {

namespace Exporter {

// Gives nothing when no size can be read from the bytes, as with SVG, and the caller then leaves
// the picture out. The size is read before the type is moved away.
std::optional<DocxImage> docxImage(std::string data, std::string type)
{
    auto size = PictureSize::of(data, type);
    if (!size)
        return std::nullopt;
    DocxImage image;
    image.data.assign(data.begin(), data.end());
    image.pixelWidth = size->width;
    image.pixelHeight = size->height;
    image.contentType = std::move(type);
    return image;
}

// Rounds to whole numbers: 300.5 by 200.4 becomes 301 by 200.
DocxImage diagramImage(const ExportImage& snapshot)
{
    DocxImage image;
    image.data.assign(snapshot.png.begin(), snapshot.png.end());
    image.pixelWidth = static_cast<std::int64_t>(std::round(snapshot.width));
    image.pixelHeight = static_cast<std::int64_t>(std::round(snapshot.height));
    image.contentType = "image/png";
    return image;
}

MarkdownDocument documentModel(std::string_view markdown)
{
    MarkdownDocument document;
    const ScriptRenderer::MemoryKept kept;
    // The engine and its heap are gone before the model is used.
    ScriptRenderer().tokenRuns(markdown, [&](std::string_view run) {
        MarkdownDocument part = MarkdownDocument::fromTokenJSON(run);
        // Appending in the order of the runs keeps the blocks in document order.
        document.blocks.insert(document.blocks.end(), std::make_move_iterator(part.blocks.begin()),
            std::make_move_iterator(part.blocks.end()));
    });
    return document;
}

Task<Bytes> wordDocument(ReaderDocument document, std::string title, ExportRendering& renderer, WorkerPool& pool)
{
    std::string body = FrontMatter::split(document.markdown).body;
    // On the worker; the script engine and the tokens are gone before the pictures are fetched.
    auto tokenize = [body = std::move(body)] { return documentModel(body); };
    MarkdownDocument model = co_await onWorker(pool, std::move(tokenize));

    DocxWriter::Images pictures;
    for (const std::string& source : model.imageSources()) {
        auto stop = co_await currentStopToken();
        if (stop.stop_requested())
            throw Cancelled();
        auto fetched = co_await renderer.imageData(source);
        if (!fetched)
            continue;
        if (auto picture = docxImage(std::move(fetched->data), std::move(fetched->type)))
            pictures.emplace(source, std::move(*picture));
    }

    std::vector<DocxImage> diagrams;
    // A diagram that was not drawn becomes an empty image, so the ones after it keep their
    // positions.
    for (const auto& snapshot : co_await renderer.diagramImages())
        diagrams.push_back(snapshot ? diagramImage(*snapshot) : DocxImage {});

    // Mutable, because the model is moved out of the closure again.
    auto write = [model = std::move(model), title = std::move(title), pictures = std::move(pictures),
                     diagrams = std::move(diagrams)]() mutable {
        return DocxWriter::write(std::move(model), title, pictures, diagrams);
    };
    co_return co_await onWorker(pool, std::move(write));
}

}

}
