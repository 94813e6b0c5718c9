/*
 * Turns fragments of WordprocessingML into a complete zip package and runs the reader on it. A
 * test fills DocxParts, often with text from the paragraph helpers, and makeDocx wraps the
 * fragments in their root elements and links them through relationships. importParts, importBody
 * and markdownOfBody each build on the one before, going from parts to an import to markdown text.
 * The helpers insert their text unescaped, so a caller must escape markup characters itself.
 */
#pragma once

// Builds small Word packages in memory for the reader's tests.

#include <ImportKit/DocxReader.h>
#include <ImportKit/MarkdownWriter.h>

#include <DocumentKit/ZipWriter.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::testing {

// Starts with a space so that it can follow a root element's name directly. A part given whole,
// such as document or comments, must declare the prefixes it uses itself.
inline const std::string wordNamespaces
    = R"( xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main")"
      R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
      R"( xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing")"
      R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
      R"( xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture")"
      R"( xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")"
      R"( xmlns:m="http://schemas.openxmlformats.org/officeDocument/2006/math")"
      R"( xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office")"
      R"( xmlns:x="urn:example:other")";

// Ends in a slash; the kind of relationship is appended, as in "image" or "styles".
inline const std::string relationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
inline const std::string documentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// An unset optional part is left out together with its relationship, whereas an empty string still
// writes the part with an empty root element.
struct DocxParts {
    std::string body; // inside w:body
    // When set, body is ignored.
    std::optional<std::string> document; // the whole main part instead of body
    std::optional<std::string> styles; // inside w:styles
    std::optional<std::string> numbering; // inside w:numbering
    std::optional<std::string> footnotes; // inside w:footnotes
    std::optional<std::string> endnotes;
    std::optional<std::string> comments; // the whole comments part
    std::string relationships; // more Relationship elements of the main part
    // Paths are full package paths such as word/media/a.png. No relationship is added for them, so
    // one that the document refers to needs its own entry in relationships.
    std::vector<std::pair<std::string, Bytes>> files; // more entries
    std::string contentType = documentType;
    std::optional<std::string> packageRelationships; // the whole _rels/.rels
};

inline Bytes bytesOf(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes makeDocx(const DocxParts& parts)
{
    // A fixed time rather than the clock, so the package does not depend on when the test runs.
    ZipWriter zip(std::chrono::system_clock::time_point {});
    auto add = [&](std::string_view path, std::string_view text) { zip.add(path, bytesOf(text), ZipWriter::Compress::yes); };
    add("[Content_Types].xml",
        R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/word/document.xml" ContentType=")"
            + parts.contentType + R"("/></Types>)");
    add("_rels/.rels",
        parts.packageRelationships.value_or(
            R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
            R"(<Relationship Id="rId1" Type=")"
            + relationshipType + R"(officeDocument" Target="word/document.xml"/></Relationships>)"));
    // Left open here: each optional part appends its relationship, and the closing tag comes only
    // after the caller's own. The relationships part must therefore be written after all of them.
    std::string relationships = R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    auto part = [&](const std::optional<std::string>& content, const std::string& type, const std::string& root) {
        if (!content)
            return;
        // For "styles" this gives the id rIdXstyles and the target styles.xml, which is relative
        // to word/, where the part is written. Relationships added by a test should avoid ids of
        // this form.
        relationships += R"(<Relationship Id="rIdX)" + type + R"(" Type=")" + relationshipType + type + R"(" Target=")" + type + R"(.xml"/>)";
        add("word/" + type + ".xml", "<?xml version=\"1.0\"?><w:" + root + wordNamespaces + ">" + *content + "</w:" + root + ">");
    };
    part(parts.styles, "styles", "styles");
    part(parts.numbering, "numbering", "numbering");
    part(parts.footnotes, "footnotes", "footnotes");
    part(parts.endnotes, "endnotes", "endnotes");
    if (parts.comments) {
        // Kept apart from the part helper because the comments come as a whole part and must not
        // be wrapped in a second root.
        relationships += R"(<Relationship Id="rIdXcomments" Type=")" + relationshipType + R"(comments" Target="comments.xml"/>)";
        add("word/comments.xml", *parts.comments);
    }
    relationships += parts.relationships + "</Relationships>";
    add("word/_rels/document.xml.rels", relationships);
    add("word/document.xml",
        parts.document.value_or("<?xml version=\"1.0\"?><w:document" + wordNamespaces + "><w:body>" + parts.body + "</w:body></w:document>"));
    // Added last and stored without compression, unlike the XML parts.
    for (const auto& [path, data] : parts.files)
        zip.add(path, data, ZipWriter::Compress::no);
    return zip.finish();
}

inline DocxImport importParts(const DocxParts& parts, std::string_view folder = "")
{
    return DocxReader::read(makeDocx(parts), folder);
}

inline DocxImport importBody(const std::string& body)
{
    DocxParts parts;
    parts.body = body;
    return importParts(parts);
}

// The markdown of a body, without the final line feed.
inline std::string markdownOfBody(const std::string& body)
{
    // Only one line feed is removed, so a further one at the end would still show in a comparison.
    std::string text = MarkdownWriter::markdown(importBody(body).document);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// xml:space="preserve" keeps blanks at the ends of the text, which tests may depend on.
inline std::string paragraph(std::string_view text)
{
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

// The style is given by its id, the w:styleId of the styles part, not by its display name.
inline std::string styledParagraph(std::string_view style, std::string_view text)
{
    return "<w:p><w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr><w:r><w:t xml:space=\"preserve\">" + std::string(text)
        + "</w:t></w:r></w:p>";
}

// Levels count from 0, and numId must name a w:num of the numbering part for the paragraph to find
// its list definition.
inline std::string listParagraph(std::string_view numId, int level, std::string_view text)
{
    return "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"" + std::to_string(level) + "\"/><w:numId w:val=\"" + std::string(numId)
        + "\"/></w:numPr></w:pPr><w:r><w:t xml:space=\"preserve\">" + std::string(text) + "</w:t></w:r></w:p>";
}

}
