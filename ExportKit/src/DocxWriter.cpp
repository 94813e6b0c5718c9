/*
 * Turns a Markdown document into the bytes of a .docx file, which is a zip package of XML parts
 * and images. The public write overloads fill in defaults or parse tokens and end in the one that
 * takes a document, a page size and a date. That one builds the body while its XML is already
 * being compressed, then package puts all parts together. forEachPart holds the single list of
 * parts and their order, which both the zip path and parts() go through. The body must be complete
 * before packaging, because the relationships, lists and media are read from it.
 */
#include <ExportKit/DocxWriter.h>

#include <DocumentKit/MarkdownDocument.h>
#include <DocumentKit/ZipWriter.h>
#include <ExportKit/XmlEscape.h>
#include <PlatformKit/LocaleRegion.h>

#include "BackgroundDeflationPrivate.h"
#include "XmlPrivate.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <new>
#include <set>

namespace ostrel {

namespace {

constexpr std::string_view documentPartPath = "word/document.xml";
constexpr std::string_view officeRelationshipTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Leaves the element open, without "/>", so that the caller can still add a TargetMode attribute;
// each caller has to close it. The target is the one value escaped here, so id and type must be
// plain text.
std::string relationshipElement(std::string_view id, std::string_view type, std::string_view target)
{
    std::string out = "<Relationship Id=\"";
    out += id;
    out += "\" Type=\"";
    out += type;
    out += "\" Target=\"";
    appendXmlAttribute(out, target);
    out += '"';
    return out;
}

// Writes UTC in the W3C form, such as 2024-01-31T08:05:09Z. The Z is literal text in the format,
// so the parts must come from gmtime_r and not from local time.
std::string utcTimestamp(std::chrono::system_clock::time_point date)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm parts {};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

const char* failureMessage(DocxWriter::Failure::Code code)
{
    switch (code) {
    case DocxWriter::Failure::Code::invalidTokens: return "Word export: the document's tokens could not be read";
    case DocxWriter::Failure::Code::tooLarge: return "Word export: the document is too large for a Word file";
    }
    // Reached just for a value outside the enumeration. The switch has no default, which lets the
    // compiler warn when a new code lacks a message.
    return "Word export failed";
}

}

DocxWriter::Failure::Failure(Code code)
    : ExportKitError(failureMessage(code))
    , m_code(code)
{
}

Bytes DocxWriter::write(std::span<const std::uint8_t> tokens, std::string_view title, const Images& images,
    const std::vector<DocxImage>& diagrams)
{
    const std::optional<std::string> currentRegion = currentLocaleRegion();
    // Falls back to A4 when the system reports no region.
    const PageSize page = currentRegion ? PageSize::forRegion(*currentRegion) : PageSize::a4();
    return write(tokens, title, images, diagrams, page, std::chrono::system_clock::now());
}

Bytes DocxWriter::write(std::span<const std::uint8_t> tokens, std::string_view title, const Images& images,
    const std::vector<DocxImage>& diagrams, const PageSize& page, std::chrono::system_clock::time_point date)
{
    MarkdownDocument document;
    try {
        document = MarkdownDocument::fromTokenJSON(tokens);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw Failure(Failure::Code::invalidTokens);
    }
    // The document is moved on, so the next overload takes it over rather than copying the tree.
    return write(std::move(document), title, images, diagrams, page, date);
}

Bytes DocxWriter::write(MarkdownDocument document, std::string_view title, const Images& images,
    const std::vector<DocxImage>& diagrams)
{
    const std::optional<std::string> currentRegion = currentLocaleRegion();
    const PageSize page = currentRegion ? PageSize::forRegion(*currentRegion) : PageSize::a4();
    return write(std::move(document), title, images, diagrams, page, std::chrono::system_clock::now());
}

Bytes DocxWriter::write(MarkdownDocument document, std::string_view title, const Images& images,
    const std::vector<DocxImage>& diagrams, const PageSize& page, std::chrono::system_clock::time_point date)
{
    // Whole seconds, so the core properties and the zip entries name the same instant.
    date = std::chrono::time_point_cast<std::chrono::seconds>(date);
    // The main document part is deflated on another thread while its body is still being written.
    BackgroundDeflation documentPart;
    // Pieces are joined in the order they are appended: the head, then what the body delivers
    // through its callback, then the tail.
    documentPart.append(DocxBody::documentXMLHead());
    // The document model is only needed to build the body, so it is gone before the package is.
    const DocxBody body = [&] {
        const MarkdownDocument taken = std::move(document);
        return DocxBody(taken, page, images, diagrams,
            [&documentPart](std::string piece) { return documentPart.append(std::move(piece)); });
    }();
    documentPart.append(body.documentXMLTail());
    // finish comes after the tail, since it hands over the complete compressed part that package
    // adds without compressing it again.
    return package(body, documentPart.finish(), title, date);
}

Bytes DocxWriter::package(const DocxBody& body, ZipDeflation document, std::string_view title,
    std::chrono::system_clock::time_point date)
{
    try {
        ZipWriter zip(date);
        forEachPart(
            body, title, date,
            [&zip](std::string_view path, std::string_view text) {
                zip.add(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                    ZipWriter::Compress::yes);
            },
            [&zip, &document](std::string_view path) { zip.addDeflated(path, std::move(document)); });
        for (const DocxBody::Media& media : body.media())
            zip.add("word/" + media.path, media.data, ZipWriter::Compress::no);
        return zip.finish();
    } catch (const ZipWriter::Failure& failure) {
        if (failure.code() == ZipWriter::Failure::Code::tooLarge)
            throw Failure(Failure::Code::tooLarge);
        throw;
    }
}

// Feeds the parts to the sinks in package order. The main document has its own sink because the
// two callers get its content differently: package has it compressed, parts() asks the body for
// the XML. Several texts are temporaries that live until the call returns, so a sink that keeps
// one must copy it. A part added here also needs its content type in contentTypesXML and, as a
// rule, a relationship.
void DocxWriter::forEachPart(const DocxBody& body, std::string_view title, std::chrono::system_clock::time_point date,
    const PartSink& take, const DocumentSink& takeDocument)
{
    take("[Content_Types].xml", contentTypesXML(body.media()));
    take("_rels/.rels", packageRelsXML());
    take("docProps/core.xml", coreXML(title, date));
    take("docProps/app.xml", appXML());
    takeDocument(documentPartPath);
    take("word/_rels/document.xml.rels", documentRelsXML(body.relationships()));
    take("word/styles.xml", DocxStyles::stylesXML());
    take("word/numbering.xml", DocxStyles::numberingXML(body.lists()));
    take("word/settings.xml", settingsXML());
}

std::vector<DocxWriter::Part> DocxWriter::parts(const DocxBody& body, std::string_view title,
    std::chrono::system_clock::time_point date)
{
    std::vector<Part> parts;
    // Eight text parts and the main document. Images are not among them; package adds those
    // itself.
    parts.reserve(9);
    forEachPart(
        body, title, date,
        [&parts](std::string_view path, std::string_view text) { parts.emplace_back(std::string(path), std::string(text)); },
        [&parts, &body](std::string_view path) { parts.emplace_back(std::string(path), body.documentXML()); });
    return parts;
}

std::string DocxWriter::contentTypesXML(const std::vector<DocxBody::Media>& media)
{
    // A set, because the package format allows one default for each extension: ten PNG images must
    // give a single png entry. It also sorts them, so the output does not depend on the order of
    // the images.
    std::set<std::string> extensions;
    for (const DocxBody::Media& item : media) {
        const std::size_t slash = item.path.rfind('/');
        // Looks for the dot behind the last slash, so a dot in a folder name does not count. For
        // "media/image1.png" the name is "image1.png" and the extension "png".
        const std::string_view name
            = std::string_view(item.path).substr(slash == std::string::npos ? 0 : slash + 1);
        const std::size_t dot = name.rfind('.');
        extensions.insert(dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1)));
    }
    std::string out(xml::declaration);
    out += "<Types xmlns=\"";
    out += xml::contentTypes;
    out += "\"><Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>";
    // The extensions come from the body's own media names (png, jpeg, gif).
    for (const std::string& extension : extensions)
        out += "<Default Extension=\"" + extension + "\" ContentType=\"image/" + extension + "\"/>";
    // Without an override these parts would fall under the xml default and be plain
    // application/xml, which does not tell Word what they are. Part names begin with a slash here,
    // unlike the paths in the zip, but must otherwise match those in forEachPart. The .rels parts
    // need no entry, as their extension has a default.
    const std::pair<const char*, const char*> overrides[] = {
        { "/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml" },
        { "/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml" },
        { "/word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml" },
        { "/word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml" },
        { "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml" },
        { "/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml" },
    };
    for (const auto& [part, type] : overrides) {
        out += "<Override PartName=\"";
        out += part;
        out += "\" ContentType=\"";
        out += type;
        out += "\"/>";
    }
    out += "</Types>";
    return out;
}

std::string DocxWriter::coreXML(std::string_view title, std::chrono::system_clock::time_point date)
{
    std::string out(xml::declaration);
    out += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
           "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    // An empty title leaves the element out altogether.
    if (!title.empty()) {
        out += "<dc:title>";
        appendXmlText(out, title);
        out += "</dc:title>";
    }
    // Creation and modification share one stamp, taken from the date given to write, so the same
    // input and date give the same text.
    const std::string stamp = utcTimestamp(date);
    out += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:created>";
    out += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + stamp + "</dcterms:modified>";
    out += "</cp:coreProperties>";
    return out;
}

std::string DocxWriter::documentRelsXML(const std::vector<DocxBody::Relationship>& relationships)
{
    std::string out(xml::declaration);
    out += "<Relationships xmlns=\"";
    out += xml::packageRelationships;
    out += "\">";
    const std::string base(officeRelationshipTypes);
    // The first three ids are fixed, so the relationships from the body have to use other ids.
    // Targets are relative to the word folder, where the document part lies.
    out += relationshipElement("rId1", base + "styles", "styles.xml") + "/>";
    out += relationshipElement("rId2", base + "numbering", "numbering.xml") + "/>";
    out += relationshipElement("rId3", base + "settings", "settings.xml") + "/>";
    for (const DocxBody::Relationship& relationship : relationships) {
        out += relationshipElement(relationship.id, relationship.type, relationship.target);
        // Marks targets outside the package, such as web links. Without the attribute the target
        // would be looked up as a part inside the zip.
        if (relationship.external)
            out += " TargetMode=\"External\"";
        out += "/>";
    }
    out += "</Relationships>";
    return out;
}

const std::string& DocxWriter::packageRelsXML()
{
    // The text does not depend on the document, so it is built on the first call and shared. Its
    // targets are relative to the package root. Ids count within one relationships part, so rId1
    // to rId3 do not clash with those in documentRelsXML.
    static const std::string text = [] {
        std::string out(xml::declaration);
        out += "<Relationships xmlns=\"";
        out += xml::packageRelationships;
        out += "\">";
        out += relationshipElement("rId1", std::string(officeRelationshipTypes) + "officeDocument", "word/document.xml")
            + "/>";
        // The core properties type belongs to the package namespace, not the office document one,
        // so it is written out in full.
        out += relationshipElement("rId2",
                   "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                   "docProps/core.xml")
            + "/>";
        out += relationshipElement("rId3", std::string(officeRelationshipTypes) + "extended-properties",
                   "docProps/app.xml")
            + "/>";
        out += "</Relationships>";
        return out;
    }();
    return text;
}

const std::string& DocxWriter::appXML()
{
    static const std::string text = std::string(xml::declaration)
        + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
          "<Application>Ostrel MD</Application></Properties>";
    return text;
}

const std::string& DocxWriter::settingsXML()
{
    // The default tab stop of 720 is half an inch, the same step by which list levels indent.
    // Without the compatibilityMode setting Word would open the document in its compatibility
    // mode.
    static const std::string text = std::string(xml::declaration) + "<w:settings xmlns:w=\"" + std::string(xml::wordMain)
        + "\"><w:defaultTabStop w:val=\"720\"/><w:characterSpacingControl w:val=\"doNotCompress\"/><w:compat>"
          "<w:compatSetting w:name=\"compatibilityMode\" w:uri=\"http://schemas.microsoft.com/office/word\" "
          "w:val=\"15\"/></w:compat></w:settings>";
    return text;
}

}
