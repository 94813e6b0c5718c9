#pragma once

#include <ImportKit/ImportKitError.h>
#include <ImportKit/OfficePackage.h>

#include <DocumentKit/Bytes.h>
#include <DocumentKit/MarkdownDocument.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What an import dropped or changed.
struct ImportReport {
    bool trackedChanges = false;
    std::int64_t comments = 0;
    std::int64_t headersAndFooters = 0;
    std::int64_t equations = 0;
    std::int64_t objects = 0;
    std::int64_t charts = 0;
    std::int64_t diagrams = 0;
    std::int64_t unreadableImages = 0;
    std::int64_t linkedImages = 0;
    std::int64_t textBoxes = 0;
    std::int64_t symbols = 0;
    std::int64_t placeholders = 0;
    bool tableOfContents = false;
    std::int64_t notes = 0;
    std::map<std::string, std::int64_t> unknown; // by element local name
    bool operator==(const ImportReport&) const = default;
};

// One picture to be written beside the markdown file.
struct ImportedImage {
    std::string path; // the pictures folder, "/" and the file name; also the image's source
    PartBytes data;
    bool operator==(const ImportedImage&) const = default;
};

struct DocxImport {
    MarkdownDocument document;
    std::vector<ImportedImage> images; // each once, in order of first use
    ImportReport report;
    bool operator==(const DocxImport&) const = default;
};

// Reads a Word document (.docx) into the markdown model. Only the package level fails; below
// it, what cannot be carried over is dropped or replaced and counted in the report.
class DocxReader {
public:
    class Failure : public ImportKitError {
    public:
        enum class Code { package, compoundFile };
        explicit Failure(OfficePackage::Failure package);
        static Failure compoundFile();
        Code code() const { return m_code; }
        const std::optional<OfficePackage::Failure>& packageFailure() const { return m_package; }
        bool operator==(const Failure& other) const { return m_code == other.m_code && m_package == other.m_package; }

    private:
        Failure();
        Code m_code;
        std::optional<OfficePackage::Failure> m_package;
    };

    DocxReader() = delete;

    // `assetsFolder` is the pictures folder relative to the markdown file (may be empty).
    static DocxImport read(Bytes bytes, std::string_view assetsFolder);
    // The same from the first `size` bytes of a regular file, read with pread as they are needed
    // (see OfficePackage::open). Pictures are left in the file: the images point into it, keep it
    // open and read it again, checked, when written. With PartCheck::whenFound a damaged picture
    // is left out and counted here, as read(Bytes) does; with whenRead it is found only when read,
    // which spares a pass over every picture. A file that cannot be read any more fails as a
    // package whose archive failure is ZipReader::Failure::Code::unreadable.
    static DocxImport read(FileDescriptor file, std::int64_t size, std::string_view assetsFolder,
        PartCheck check = PartCheck::whenFound);

private:
    static DocxImport convert(const std::function<OfficePackage()>& openPackage, std::string_view assetsFolder);
};

}
