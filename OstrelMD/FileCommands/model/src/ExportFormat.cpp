/*
 * Maps an export format to its raw value, title, summary, media type and output file name, and a
 * raw value back to its format. The functions share no state. The file name is built from the
 * display name through exportBaseName, and summary is the one function here that reads the current
 * locale, for the paper named in the PDF text.
 */
#include <FileCommands/ExportFormat.h>

#include <RenderKit/PaperSize.h>

#include <PlatformKit/LocaleRegion.h>

namespace ostrel {

std::string_view rawValue(ExportFormat format)
{
    switch (format) {
    case ExportFormat::markdown:
        return "markdown";
    case ExportFormat::html:
        return "html";
    case ExportFormat::pdf:
        return "pdf";
    case ExportFormat::word:
        return "word";
    }
    // Reached only for a value that matches no case above, since each case returns.
    return "pdf";
}

std::optional<ExportFormat> exportFormatFromRawValue(std::string_view raw)
{
    // Searches through rawValue, so both directions rest on one set of strings. The match is
    // exact: "pdf" is found, "PDF" gives nullopt.
    for (ExportFormat format : ExportFormatInfo::allCases)
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

std::string_view title(ExportFormat format)
{
    switch (format) {
    case ExportFormat::markdown:
        return "Markdown Source";
    case ExportFormat::html:
        return "HTML";
    case ExportFormat::pdf:
        return "PDF";
    case ExportFormat::word:
        return "Word Document";
    }
    return "PDF";
}

std::string exportPaperName(const std::optional<std::string>& region)
{
    // The row names the paper the PDF is really printed on, so it asks the same question.
    return PaperSize::forRegion(region).name;
}

std::string summary(ExportFormat format)
{
    switch (format) {
    case ExportFormat::markdown:
        return "The original file, unchanged.";
    case ExportFormat::html:
        return "One file that opens in any browser, offline.";
    case ExportFormat::pdf:
        // The region is read on each call, so the paper named here is the one for the locale at
        // that moment.
        return "Pages on " + exportPaperName(currentLocaleRegion()) + " paper, with links.";
    case ExportFormat::word:
        return "Headings, lists, tables, code, images and diagrams.";
    }
    return {};
}

std::string_view contentType(ExportFormat format)
{
    switch (format) {
    case ExportFormat::markdown:
        return "text/markdown";
    case ExportFormat::html:
        return "text/html";
    case ExportFormat::pdf:
        return "application/pdf";
    case ExportFormat::word:
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    }
    return "application/octet-stream";
}

std::string exportBaseName(std::string_view displayName)
{
    // Cuts at the last dot only, so "notes.v2.md" gives "notes.v2". A dot in first place belongs
    // to the name: ".profile" stays whole.
    auto dot = displayName.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(displayName);
    return std::string(displayName.substr(0, dot));
}

std::string exportFileName(ExportFormat format, std::string_view displayName)
{
    switch (format) {
    case ExportFormat::markdown:
        // Markdown keeps the display name with whatever extension it has. The other formats
        // replace the extension, so "notes.txt" exported as HTML becomes "notes.html".
        return std::string(displayName);
    case ExportFormat::html:
        return exportBaseName(displayName) + ".html";
    case ExportFormat::pdf:
        return exportBaseName(displayName) + ".pdf";
    case ExportFormat::word:
        return exportBaseName(displayName) + ".docx";
    }
    return std::string(displayName);
}

}
