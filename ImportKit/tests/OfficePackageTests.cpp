/*
 * These tests check how OfficePackage opens a Word file and finds its way between the parts. They
 * build archives in memory, mostly with makeDocx from a DocxParts whose single fields are
 * overridden, so each test departs from a working document in one respect. Opening finds the main
 * part through the package relationships and the content types; afterwards parts, relationships
 * and types are looked up by path. Problems are reported as a thrown Failure with a code and, for
 * some codes, a payload, and the tests compare both.
 */
#include "DocxFixture.h"

#include <ImportKit/OfficePackage.h>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

using Code = OfficePackage::Failure::Code;

// Wraps the given elements in a complete relationships part; an empty body gives well-formed XML
// that declares no relationship.
std::string packageRels(std::string_view body)
{
    return R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + std::string(body)
        + "</Relationships>";
}

// Returns the failure that opening throws. If opening succeeds, the test is already marked as
// failed, and the value returned after that only satisfies the return type, so a match with
// notAPackage cannot hide the mistake.
OfficePackage::Failure openFailure(const Bytes& bytes)
{
    try {
        OfficePackage::open(bytes);
    } catch (const OfficePackage::Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "opened";
    return OfficePackage::Failure(Code::notAPackage);
}

}

TEST(OfficePackage, OpeningRefusesWhatIsNotAWordPackage)
{
    // An empty payload means that the payload is not compared for that case, not that it must be
    // empty.
    struct Case {
        const char* name;
        DocxParts parts;
        Code code;
        std::string payload;
    };
    DocxParts macro;
    macro.contentType = "application/vnd.ms-word.document.macroEnabled.main+xml";
    DocxParts spreadsheet;
    spreadsheet.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml";
    DocxParts noRelationship;
    noRelationship.packageRelationships = packageRels("");
    // The target path would exist in the archive, but an external target never names a part, so
    // the result is noMainDocument.
    DocxParts externalOnly;
    externalOnly.packageRelationships = packageRels(R"(<Relationship Id="rId1" Type=")" + relationshipType
        + R"(officeDocument" Target="word/document.xml" TargetMode="External"/>)");
    // Here the relationship is valid and only its part is absent, which gives missingPart with the
    // resolved path as payload.
    DocxParts missingMain;
    missingMain.packageRelationships
        = packageRels(R"(<Relationship Id="rId1" Type=")" + relationshipType + R"(officeDocument" Target="word/other.xml"/>)");
    // The root element is never closed, so the XML parser itself has to reject the part.
    DocxParts brokenRels;
    brokenRels.packageRelationships = "<Relationships>";
    // This one stays out of the table below because opening succeeds; the main part's XML is not
    // parsed until it is asked for.
    DocxParts doctype;
    doctype.document = R"(<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "b">]><w:document)" + wordNamespaces + "/>";
    Case cases[] = {
        { "macro-enabled", macro, Code::macroEnabled, "" },
        { "spreadsheet", spreadsheet, Code::notAWordDocument, spreadsheet.contentType },
        { "no officeDocument relationship", noRelationship, Code::noMainDocument, "" },
        { "external officeDocument only", externalOnly, Code::noMainDocument, "" },
        { "main part missing", missingMain, Code::missingPart, "word/other.xml" },
        { "malformed package relationships", brokenRels, Code::badXML, "" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        auto failure = openFailure(makeDocx(test.parts));
        EXPECT_EQ(failure.code(), test.code);
        if (!test.payload.empty()) {
            EXPECT_EQ(failure.payload(), test.payload);
        }
    }
    // A document type declaration in the main part surfaces when the part is parsed.
    auto package = OfficePackage::open(makeDocx(doctype));
    try {
        package.xml("word/document.xml");
        ADD_FAILURE() << "parsed";
    } catch (const OfficePackage::Failure& failure) {
        EXPECT_EQ(failure, OfficePackage::Failure(Code::badXML, "word/document.xml: a document type declaration"));
    }
}

TEST(OfficePackage, ArchiveWithoutContentTypesIsNotAPackage)
{
    // The archive is written by hand so that it holds a relationships part and a document but no
    // content types part. It is a readable ZIP, which separates notAPackage from the archive code
    // expected for plain text below.
    ZipWriter zip(std::chrono::system_clock::time_point {});
    zip.add("_rels/.rels", bytesOf(packageRels("")), ZipWriter::Compress::no);
    zip.add("word/document.xml", bytesOf("<x/>"), ZipWriter::Compress::no);
    EXPECT_EQ(openFailure(zip.finish()).code(), Code::notAPackage);
    auto notZip = openFailure(bytesOf("plain text, not an archive"));
    EXPECT_EQ(notZip.code(), Code::archive);
    // For the archive code, the failure also carries the ZIP reader's own failure as the cause.
    ASSERT_TRUE(notZip.archiveFailure());
}

TEST(OfficePackage, MainPartKeepsItsStoredCaseAndTemplatesOpen)
{
    DocxParts parts;
    parts.contentType = "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml";
    // The absolute target resolves from the package root, and the leading slash is dropped from
    // the stored part name.
    parts.packageRelationships
        = packageRels(R"(<Relationship Id="rId1" Type=")" + relationshipType + R"(officeDocument" Target="/word/document.xml"/>)");
    auto package = OfficePackage::open(makeDocx(parts));
    EXPECT_EQ(package.mainPart(), "word/document.xml");
    EXPECT_FALSE(package.isStrict());
}

TEST(OfficePackage, StrictPackageOpensWithShortTypes)
{
    DocxParts parts;
    // Strict files use a different base address for relationship types. Only the last segment is
    // kept as the type, so callers ask for "styles" in either flavour.
    parts.packageRelationships = packageRels(
        R"(<Relationship Id="rId1" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument" Target="word/document.xml"/>)");
    parts.relationships = R"(<Relationship Id="rId9" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/styles" Target="styles.xml"/>)";
    auto package = OfficePackage::open(makeDocx(parts));
    EXPECT_TRUE(package.isStrict());
    EXPECT_EQ(package.relationships("word/document.xml").at("rId9").type, "styles");
}

TEST(OfficePackage, ResolvesTargetsAndRelationshipPaths)
{
    struct Case {
        const char* target;
        const char* from;
        const char* expected;
    };
    // Relative targets start from the folder of the part that refers to them, and an empty source
    // means the package root. Backslashes count as slashes and a fragment such as "#x" is cut off.
    // Steps above the root are ignored: "../../a.xml" from word/document.xml leaves word, stays at
    // the root and gives "a.xml".
    Case cases[] = {
        { "media/image1.png", "word/document.xml", "word/media/image1.png" },
        { "../customXml/item1.xml", "word/document.xml", "customXml/item1.xml" },
        { "/word/styles.xml", "word/footnotes.xml", "word/styles.xml" },
        { "word/document.xml", "", "word/document.xml" },
        { "..\\media\\a.png", "word/document.xml", "media/a.png" },
        { "../../a.xml", "word/document.xml", "a.xml" },
        { "./a.xml#x", "word/document.xml", "word/a.xml" },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.target);
        EXPECT_EQ(OfficePackage::resolve(test.target, test.from), test.expected);
    }
    // The relationships of a part lie in a _rels folder beside it, named after the part plus
    // ".rels"; the empty path stands for the package itself.
    EXPECT_EQ(OfficePackage::relationshipsPath(""), "_rels/.rels");
    EXPECT_EQ(OfficePackage::relationshipsPath("/word/document.xml"), "word/_rels/document.xml.rels");
}

TEST(OfficePackage, RelationshipsAndRelatedParts)
{
    DocxParts parts;
    // Six elements are written but four entries remain: the one without an Id is skipped, and the
    // second rId4 replaces the first. That replacement also changes rId4 from external to
    // internal.
    parts.relationships = R"(<Relationship Id="rId10" Type=")" + relationshipType + R"(styles" Target="s10.xml"/>)"
        + R"(<Relationship Id="rId9" Type=")" + relationshipType + R"(styles" Target="s9.xml"/>)"
        + R"(<Relationship Id="rId3" Type=")" + relationshipType + R"(hyperlink" Target="..\a#b" TargetMode="External"/>)"
        + R"(<Relationship Id="rId4" Type=")" + relationshipType + R"(image" Target="my%20file.png" TargetMode="external"/>)"
        + R"(<Relationship Id="rId4" Type=")" + relationshipType + R"(image" Target="media/my%20file.png"/>)"
        + R"(<Relationship Type=")" + relationshipType + R"(image" Target="no-id.png"/>)";
    parts.files = { { "word/s9.xml", bytesOf("<a/>") }, { "word/media/my file.png", bytesOf("png") } };
    // The styles relationship rId10 points to a part that is not in the archive yet, so the lookup
    // passes over it and takes rId9.
    auto withoutTen = OfficePackage::open(makeDocx(parts));
    EXPECT_EQ(withoutTen.relatedPart("word/document.xml", "styles"), "word/s9.xml");
    parts.files.push_back({ "word/s10.xml", bytesOf("<b/>") });
    auto package = OfficePackage::open(makeDocx(parts));
    // With both parts present rId10 wins. It comes first in the XML and also when ids are compared
    // as strings, so the numeric order of the ids plays no role.
    EXPECT_EQ(package.relatedPart("word/document.xml", "styles"), "word/s10.xml");
    auto relationships = package.relationships("word/document.xml");
    // An external target is kept exactly as written, with its backslash and fragment, instead of
    // being resolved to a part path.
    EXPECT_EQ(relationships.at("rId3").target, "..\\a#b");
    EXPECT_TRUE(relationships.at("rId3").external);
    EXPECT_FALSE(relationships.at("rId4").external);
    // The target keeps its percent-encoding, and data() below still finds the part stored as "my
    // file.png". When nothing matches, the failure names the path as the caller gave it.
    EXPECT_EQ(relationships.at("rId4").target, "word/media/my%20file.png");
    EXPECT_EQ(relationships.size(), 4u);
    EXPECT_EQ(package.data("word/media/my%20file.png"), bytesOf("png"));
    try {
        package.data("word/media/none%20here.png");
        ADD_FAILURE();
    } catch (const OfficePackage::Failure& failure) {
        EXPECT_EQ(failure, OfficePackage::Failure(Code::missingPart, "word/media/none%20here.png"));
    }
    // A part without a relationships file has an empty set, which is not an error.
    EXPECT_EQ(package.relationships("word/s9.xml").size(), 0u);
}

TEST(OfficePackage, ContentTypes)
{
    DocxParts parts;
    auto package = OfficePackage::open(makeDocx(parts));
    // Lookup ignores letter case and a leading slash. Without a type of its own a part falls back
    // to its extension, and there is no value if the extension is unregistered. The dot in
    // "media.d" belongs to a folder, so "image" has no extension.
    EXPECT_EQ(package.contentType("/WORD/DOCUMENT.XML"), documentType);
    EXPECT_EQ(package.contentType("word/styles.xml"), "application/xml");
    EXPECT_EQ(package.contentType("word/media.d/image"), std::nullopt);
    EXPECT_EQ(package.contentType("word/a.png"), std::nullopt);
}

TEST(OfficePackage, LimitsApplyToEveryPart)
{
    DocxParts parts;
    parts.body = paragraph("a") + paragraph("b");
    auto bytes = makeDocx(parts);
    // Opening works under these XML limits and sits outside the try block; they are exceeded only
    // when the document part is parsed.
    auto package = OfficePackage::open(bytes, ZipReader::Limits::standard, XML::Limits(6, 256));
    try {
        package.xml("word/document.xml");
        ADD_FAILURE();
    } catch (const OfficePackage::Failure& failure) {
        EXPECT_EQ(failure, OfficePackage::Failure(Code::tooLarge, "word/document.xml"));
    }
    // The archive has more than two entries, so the ZIP reader refuses it. Its own code stays
    // available through archiveFailure().
    ZipReader::Limits few;
    few.entries = 2;
    try {
        OfficePackage::open(bytes, few, OfficePackage::defaultXMLLimits());
        ADD_FAILURE();
    } catch (const OfficePackage::Failure& failure) {
        EXPECT_EQ(failure.code(), Code::archive);
        EXPECT_EQ(failure.archiveFailure()->code(), ZipReader::Failure::Code::tooManyEntries);
    }
}
