#pragma once

#include <DocumentKit/Bytes.h>
#include <DocumentKit/ZipDeflation.h>
#include <ExportKit/DocxBody.h>
#include <ExportKit/DocxImage.h>
#include <ExportKit/DocxStyles.h>
#include <ExportKit/ExportKitError.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// The entry point of Word export: token JSON, a title and pictures in, the bytes of a .docx
// out. Reads no files and keeps no state; may run on any thread.
class DocxWriter {
public:
    class Failure : public ExportKitError {
    public:
        enum class Code {
            invalidTokens, // the token JSON does not decode into a document
            tooLarge, // the archive would exceed the zip format's limits
        };
        explicit Failure(Code code);
        Code code() const { return m_code; }
        bool operator==(const Failure& other) const { return m_code == other.m_code; }

    private:
        Code m_code;
    };

    using Images = std::map<std::string, DocxImage>;
    using Part = std::pair<std::string, std::string>; // path in the archive, text

    // Writes the package on the paper of the current region (see currentLocaleRegion) stamped with
    // the current time. Throws Failure, or ZipWriter::Failure for an invalid or duplicate path.
    static Bytes write(std::span<const std::uint8_t> tokens, std::string_view title, const Images& images,
        const std::vector<DocxImage>& diagrams);
    // The same with the page and the time given.
    static Bytes write(std::span<const std::uint8_t> tokens, std::string_view title, const Images& images,
        const std::vector<DocxImage>& diagrams, const PageSize& page, std::chrono::system_clock::time_point date);

    // The same from a document already read from its tokens; the document is let go as soon as
    // the body is written, before the package is made.
    static Bytes write(MarkdownDocument document, std::string_view title, const Images& images,
        const std::vector<DocxImage>& diagrams);
    static Bytes write(MarkdownDocument document, std::string_view title, const Images& images,
        const std::vector<DocxImage>& diagrams, const PageSize& page, std::chrono::system_clock::time_point date);

    // The nine package parts in write order.
    static std::vector<Part> parts(const DocxBody& body, std::string_view title, std::chrono::system_clock::time_point date);
    static std::string contentTypesXML(const std::vector<DocxBody::Media>& media);
    static std::string coreXML(std::string_view title, std::chrono::system_clock::time_point date);
    static std::string documentRelsXML(const std::vector<DocxBody::Relationship>& relationships);
    static const std::string& packageRelsXML();
    static const std::string& appXML();
    static const std::string& settingsXML();

private:
    // `document` is the main document part, already deflated.
    static Bytes package(const DocxBody& body, ZipDeflation document, std::string_view title,
        std::chrono::system_clock::time_point date);
    // Hands each of the nine parts to `take` in write order, except the main document part, whose
    // path alone goes to `takeDocument`: its text is made apart, in pieces.
    using PartSink = std::function<void(std::string_view path, std::string_view text)>;
    using DocumentSink = std::function<void(std::string_view path)>;
    static void forEachPart(const DocxBody& body, std::string_view title, std::chrono::system_clock::time_point date,
        const PartSink& take, const DocumentSink& takeDocument);
};

}
