#pragma once

#include <PlatformKit/Uuid.h>
#include <ProjectKit/FileLocation.h>
#include <RenderKit/ReaderDocument.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The formats a document exports to, in the order of the sheet's picker.
enum class ExportFormat { markdown, html, pdf, word };

struct ExportFormatInfo {
    static constexpr std::array<ExportFormat, 4> allCases { ExportFormat::markdown, ExportFormat::html, ExportFormat::pdf,
        ExportFormat::word };
};

std::string_view rawValue(ExportFormat format);
std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw);
std::string_view title(ExportFormat format);
// The PDF row names the paper of the current region (see exportPaperName).
std::string summary(ExportFormat format);
// The MIME type of the exported file.
std::string_view contentType(ExportFormat format);
// The file written for a document of that display name: the name itself for markdown, else
// the name without its last extension plus "html", "pdf" or "docx".
std::string exportFileName(ExportFormat format, std::string_view displayName);
// The name of the paper a PDF is printed on in that region: "Letter" or "A4".
std::string exportPaperName(const std::optional<std::string>& region);
// The display name without its last path extension ("a.b.md" gives "a.b").
std::string exportBaseName(std::string_view displayName);

// A request to export one document, shown as its own sheet.
struct ExportRequest {
    Uuid id = Uuid::random();
    FileLocation location;
    ReaderDocument document;
    ExportFormat format = ExportFormat::pdf;
    // The markdown bytes of a GitHub document, when the opener has them.
    std::optional<std::string> bytes;
};

// An export command from the menu; no format means PDF.
struct ExportCommand {
    Uuid id = Uuid::random();
    std::optional<ExportFormat> format;
    friend bool operator==(const ExportCommand&, const ExportCommand&) = default;
};

}
