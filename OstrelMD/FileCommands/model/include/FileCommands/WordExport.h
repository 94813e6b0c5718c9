#pragma once

#include <DocumentKit/MarkdownDocument.h>
#include <ExportKit/DocxImage.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>
#include <RenderKit/ExportRendering.h>

#include <exception>
#include <optional>
#include <string>

namespace ostrel {

// Why an export failed, in words for the person; its text is the message shown.
class ExporterFailure : public std::exception {
public:
    explicit ExporterFailure(std::string message)
        : m_message(std::move(message))
    {
    }
    const std::string& message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

// Word export of one markdown document: the renderer's tokens and the document model, the
// pictures and diagram snapshots from the export renderer, and the Word writer.
namespace Exporter {

using Failure = ExporterFailure;

// The .docx bytes. `renderer` has already loaded this document; the caller closes it.
// Tokenising and writing run on `pool`. Throws the token, model, diagram and writer errors
// unchanged, and Cancelled before a picture fetch once the task is cancelled.
Task<Bytes> wordDocument(ReaderDocument document, std::string title, ExportRendering& renderer,
    WorkerPool& pool = WorkerPool::shared());

// The model of a markdown text, from the tokens of a script engine of its own. Each run of tokens
// is read into blocks as the engine lists it, so the token JSON of a large text never exists
// whole. Throws the renderer's and the model's errors.
MarkdownDocument documentModel(std::string_view markdown);

// A picture of a type Word embeds (PNG, JPEG, GIF, by the MIME type in any case) whose pixel
// size its header states; none otherwise. The type is kept as given.
std::optional<DocxImage> docxImage(std::string data, std::string type);

// A diagram snapshot as a picture: its page size rounded half away from zero, type image/png.
DocxImage diagramImage(const ExportImage& image);

}

}
