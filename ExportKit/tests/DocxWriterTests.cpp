#include <ExportKit/DocxWriter.h>

#include <DocumentKit/MarkdownDocument.h>
#include <DocumentKit/ZipReader.h>
#include <DocumentKit/ZipWriter.h>

#include "DocxTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::testing;
using namespace std::chrono;

namespace {

// 2025-03-14T09:26:53Z
const system_clock::time_point sampleDate = system_clock::time_point(seconds(1741944413));

Bytes writeSample(std::string_view title, const DocxWriter::Images& images = {}, const PageSize& page = PageSize::letter(),
    system_clock::time_point date = sampleDate)
{
    return DocxWriter::write(bytesOf(sampleTokens()), title, images, {}, page, date);
}

std::string entryText(const Bytes& archive, std::string_view name)
{
    for (auto& [entry, text] : archiveEntries(archive)) {
        if (entry == name)
            return text;
    }
    ADD_FAILURE() << "no entry " << name;
    return {};
}

// Sets locale variables for one test and puts the old values back.
class LocaleEnvironment {
public:
    LocaleEnvironment()
    {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            unsetenv(name);
        }
    }
    ~LocaleEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name, value->c_str(), 1);
            else
                unsetenv(name);
        }
    }
    void set(const char* name, const char* value) { setenv(name, value, 1); }

private:
    static constexpr const char* names[] = { "LC_ALL", "LC_PAPER", "LANG" };
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

}

TEST(DocxWriter, PackageWithoutPicturesHasNineDeflatedParts)
{
    const Bytes archive = writeSample("Sample");
    const ZipReader reader(archive);
    const char* expected[] = { "[Content_Types].xml", "_rels/.rels", "docProps/core.xml", "docProps/app.xml",
        "word/document.xml", "word/_rels/document.xml.rels", "word/styles.xml", "word/numbering.xml", "word/settings.xml" };
    ASSERT_EQ(reader.entries().size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(reader.entries()[i].name, expected[i]);
        EXPECT_EQ(reader.entries()[i].method, 8);
        const std::string text = entryText(archive, expected[i]);
        EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<"));
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    }
    const std::string types = entryText(archive, "[Content_Types].xml");
    EXPECT_TRUE(contains(types, "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "));
    EXPECT_EQ(entryText(archive, "docProps/app.xml"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Properties xmlns=\"http://schemas.openxmlformats.org/"
        "officeDocument/2006/extended-properties\"><Application>Ostrel MD</Application></Properties>");
    const std::string document = entryText(archive, "word/document.xml");
    EXPECT_TRUE(contains(document, "<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"));
    EXPECT_TRUE(contains(document, "<w:hyperlink w:anchor=\"_Ostrel2\" w:history=\"1\">"));
    EXPECT_TRUE(contains(document, "A picture"));
    EXPECT_TRUE(contains(entryText(archive, "word/numbering.xml"), "<w:num w:numId=\"4\">"));
}

TEST(DocxWriter, PicturesAreStoredAfterTheParts)
{
    std::string tokens = "[";
    const char* sources[] = { "one.png", "two.jpg", "three.png", "one.png" };
    for (const char* source : sources)
        tokens += paragraphTokens(std::string(R"({"type":"image","src":")") + source + R"(","content":"x"})") + ",";
    tokens.back() = ']';
    DocxWriter::Images images;
    images["one.png"] = { pngImage(2, 2), 2, 2, "image/png" };
    images["two.jpg"] = { Bytes { 0xFF, 0xD8, 0xFF }, 4, 4, "image/jpeg" };
    images["three.png"] = { pngImage(3, 1), 3, 1, "image/png" };
    const Bytes archive = DocxWriter::write(bytesOf(tokens), "", images, {}, PageSize::a4(), sampleDate);
    const ZipReader reader(archive);
    ASSERT_EQ(reader.entries().size(), 12u);
    EXPECT_EQ(reader.entries()[9].name, "word/media/image1.png");
    EXPECT_EQ(reader.entries()[10].name, "word/media/image2.jpeg");
    EXPECT_EQ(reader.entries()[11].name, "word/media/image3.png");
    for (std::size_t i = 9; i < 12; ++i)
        EXPECT_EQ(reader.entries()[i].method, 0);
    EXPECT_EQ(reader.data("word/media/image2.jpeg"), (Bytes { 0xFF, 0xD8, 0xFF }));

    const std::string types = entryText(archive, "[Content_Types].xml");
    EXPECT_TRUE(contains(types, "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
                                "<Default Extension=\"png\" ContentType=\"image/png\"/><Override "));
    const std::string relationships = entryText(archive, "word/_rels/document.xml.rels");
    EXPECT_TRUE(contains(relationships, "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                        "relationships/settings\" Target=\"settings.xml\"/><Relationship Id=\"rId4\" "
                                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
                                        "Target=\"media/image1.png\"/>"));
    EXPECT_FALSE(contains(relationships, "TargetMode"));
}

TEST(DocxWriter, OutputIsDeterministic)
{
    DocxWriter::Images images;
    images["pic.png"] = { pngImage(4, 4), 4, 4, "image/png" };
    const Bytes first = writeSample("Title", images);
    EXPECT_EQ(first, writeSample("Title", images));
    EXPECT_NE(first, writeSample("Title", images, PageSize::letter(), sampleDate + seconds(2)));
}

// From tokens or from the document read from them, small or of many body pieces (deflated apart and
// written again into the memory of earlier ones): the same package, and its main part is the
// body's document part.
TEST(DocxWriter, AReadDocumentWritesTheSamePackageAsItsTokens)
{
    std::string large = "[";
    for (int number = 0; number < 30'000; ++number)
        large += paragraphTokens(textToken("Paragraph " + std::to_string(number) + " of a long document.")) + ",";
    large.back() = ']';
    DocxWriter::Images images;
    images["pic.png"] = { pngImage(4, 4), 4, 4, "image/png" };
    for (const std::string& tokens : { sampleTokens(), large }) {
        const Bytes fromTokens = DocxWriter::write(bytesOf(tokens), "Title", images, {}, PageSize::a4(), sampleDate);
        const Bytes fromDocument = DocxWriter::write(MarkdownDocument::fromTokenJSON(std::string_view(tokens)), "Title", images,
            {}, PageSize::a4(), sampleDate);
        EXPECT_EQ(fromTokens, fromDocument);
        const DocxBody body(MarkdownDocument::fromTokenJSON(std::string_view(tokens)), PageSize::a4(), images, {});
        EXPECT_EQ(entryText(fromDocument, "word/document.xml"), body.documentXML());
    }
}

TEST(DocxWriter, PackageHoldsExactlyTheListedParts)
{
    // Built from the listed parts in one piece each, the archive is byte for byte the one written.
    const MarkdownDocument document = MarkdownDocument::fromTokenJSON(std::string_view(sampleTokens()));
    const DocxBody body(document, PageSize::letter(), {}, {});
    ZipWriter zip(sampleDate);
    for (const auto& [path, text] : DocxWriter::parts(body, "Title", sampleDate))
        zip.add(path, bytesOf(text), ZipWriter::Compress::yes);
    EXPECT_EQ(zip.finish(), writeSample("Title"));
    EXPECT_EQ(body.documentXML(), body.documentXMLHead() + body.body() + body.documentXMLTail());
}

TEST(DocxWriter, CoreDatesMatchTheZipEntries)
{
    const Bytes archive = writeSample("Title", {}, PageSize::letter(), sampleDate + milliseconds(700));
    const std::string core = entryText(archive, "docProps/core.xml");
    EXPECT_TRUE(contains(core, "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2025-03-14T09:26:53Z</dcterms:created>"
                               "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2025-03-14T09:26:53Z</dcterms:modified>"));
    const ZipWriter reference(sampleDate);
    // The first local header: time at offset 10, date at 12.
    ASSERT_GT(archive.size(), 14u);
    EXPECT_EQ(archive[10] | (archive[11] << 8), reference.dosTime());
    EXPECT_EQ(archive[12] | (archive[13] << 8), reference.dosDate());
}

TEST(DocxWriter, TitleIsEscapedOrLeftOut)
{
    EXPECT_FALSE(contains(entryText(writeSample(""), "docProps/core.xml"), "dc:title"));
    EXPECT_TRUE(contains(entryText(writeSample("Q&A <draft>"), "docProps/core.xml"),
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><dc:title>Q&amp;A &lt;draft&gt;</dc:title>"));
}

TEST(DocxWriter, RefusesTokensThatAreNotADocument)
{
    for (const char* tokens : { "", "not json", "{}", "[\"hr\"]", "[{\"type\":3}]" }) {
        SCOPED_TRACE(tokens);
        try {
            DocxWriter::write(bytesOf(tokens), "t", {}, {}, PageSize::a4(), sampleDate);
            ADD_FAILURE() << "no failure";
        } catch (const DocxWriter::Failure& failure) {
            EXPECT_EQ(failure.code(), DocxWriter::Failure::Code::invalidTokens);
        }
    }
}

TEST(DocxWriter, RelationshipParts)
{
    const std::string relationships = DocxWriter::documentRelsXML({
        { "rId4", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink", "https://x.example/?a=1&b=2", true },
    });
    EXPECT_TRUE(contains(relationships, "<Relationship Id=\"rId4\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                                        "relationships/hyperlink\" Target=\"https://x.example/?a=1&amp;b=2\" "
                                        "TargetMode=\"External\"/></Relationships>"));
    EXPECT_EQ(DocxWriter::packageRelsXML(),
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"http://schemas.openxmlformats.org/"
        "package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/officeDocument\" Target=\"word/document.xml\"/><Relationship Id=\"rId2\" Type=\"http://"
        "schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" Target=\"docProps/core.xml\"/>"
        "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
        "extended-properties\" Target=\"docProps/app.xml\"/></Relationships>");
    EXPECT_TRUE(contains(DocxWriter::settingsXML(), "<w:compatSetting w:name=\"compatibilityMode\" "
                                                    "w:uri=\"http://schemas.microsoft.com/office/word\" w:val=\"15\"/>"));
}

TEST(DocxWriter, PaperFollowsTheLocaleEnvironment)
{
    struct Case {
        const char* lcAll;
        const char* lcPaper;
        const char* lang;
        std::int64_t width;
    };
    const Case cases[] = {
        { nullptr, nullptr, "en_US.UTF-8", 12240 },
        { nullptr, nullptr, "de_DE.UTF-8", 11906 },
        { nullptr, "en_US.UTF-8", "de_DE.UTF-8", 12240 },
        { "de_DE.UTF-8", "en_US.UTF-8", "en_US.UTF-8", 11906 },
        { "", "", "es_MX.UTF-8", 12240 },
        { "C", nullptr, "en_US.UTF-8", 11906 },
        { nullptr, nullptr, nullptr, 11906 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.lcAll ? c.lcAll : "-") << " " << (c.lcPaper ? c.lcPaper : "-") << " "
                                        << (c.lang ? c.lang : "-"));
        LocaleEnvironment environment;
        if (c.lcAll)
            environment.set("LC_ALL", c.lcAll);
        if (c.lcPaper)
            environment.set("LC_PAPER", c.lcPaper);
        if (c.lang)
            environment.set("LANG", c.lang);
        const Bytes archive = DocxWriter::write(bytesOf(sampleTokens()), "t", {}, {});
        EXPECT_TRUE(contains(entryText(archive, "word/document.xml"), "<w:pgSz w:w=\"" + std::to_string(c.width) + "\""));
    }
}
