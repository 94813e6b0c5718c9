/*
 * Exercises the XML reader from raw bytes to the finished element tree: the quick scan for a
 * document type, the refusals and size limits of the full parse, namespace resolution, text
 * merging, comparison and lifetime. Inputs are string literals or generated text, viewed as bytes
 * and parsed under wordLimits unless a test passes tighter ones. Expected refusals go through
 * parseFailure, which turns the thrown Failure into a value whose code can be compared.
 */
#include <ImportKit/XML.h>

#include <gtest/gtest.h>

#include <functional>

using namespace ostrel;
using XML::Failure;

namespace {

// Tree lookups use this namespace even for documents that declare the strict one below, because
// the parser maps strict names to these.
constexpr const char* wordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* strictMain = "http://purl.oclc.org/ooxml/wordprocessingml/main";
// The first number caps the elements of a document, the second its nesting depth.
const XML::Limits wordLimits(4'000'000, 256);

// The span borrows the characters, so the text must outlive its use.
std::span<const std::uint8_t> bytes(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

std::shared_ptr<const XML::Element> parse(std::string_view text, const XML::Limits& limits = wordLimits)
{
    return XML::parse(bytes(text), limits);
}

// When parsing succeeds the test is marked as failed, and a malformed Failure is returned so that
// the caller can carry on. That keeps a case expecting malformed from passing by accident.
Failure parseFailure(std::string_view text, const XML::Limits& limits = wordLimits)
{
    try {
        (void)parse(text, limits);
    } catch (const Failure& failure) {
        return failure;
    }
    ADD_FAILURE() << "parsed";
    return Failure(Failure::Code::malformed, "(parsed)");
}

// Writes the little-endian byte order mark, then a zero high byte after each character, so only
// ASCII input comes out right. For example, "hi" becomes FF FE 68 00 69 00.
std::string utf16LE(std::string_view ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out;
}

}

TEST(XMLProlog, FindsDocumentTypesBeforeTheFirstElement)
{
    struct Case {
        const char* label;
        std::string text;
        bool found;
    };
    // The scan skips declarations and comments only when they are closed, and matches the keyword
    // in upper case. In "<?>" one question mark both opens and closes the instruction, so the
    // doctype after it is found. In the 64 KB case the doctype starts at byte 70,008, beyond the
    // 65,536 that are scanned.
    const Case cases[] = {
        { "declaration, comment, doctype", "<?xml version=\"1.0\"?>\n<!-- c -->\n<!DOCTYPE w [ ]><w/>", true },
        { "doctype first", "<!DOCTYPE w><w/>", true },
        { "element first", "<w/><!DOCTYPE w>", false },
        { "lower-case keyword", "<!doctype w><w/>", false },
        { "unterminated declaration", "<?xml version=\"1.0\" <!DOCTYPE w><w/>", false },
        { "unterminated comment", "<!-- <!DOCTYPE w><w/>", false },
        { "question mark closing at once", "<?><!DOCTYPE w>", true },
        { "utf-16 with a doctype", utf16LE("<?xml version=\"1.0\" encoding=\"UTF-16\"?><!DOCTYPE w><w/>"), true },
        { "utf-16 without", utf16LE("<?xml version=\"1.0\" encoding=\"UTF-16\"?><w/>"), false },
        { "doctype past 64 KB", "<!--" + std::string(70000, '-') + "x-->" + "<!DOCTYPE w><w/>", false },
        { "empty", "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(XML::checkProlog(bytes(c.text)), c.found);
    }
}

TEST(XML, RefusesDocumentTypesAndEntities)
{
    struct Case {
        const char* label;
        std::string text;
        Failure::Code code;
    };
    // These 70,007 bytes push what follows beyond the pre-scan, so the padded cases show that the
    // parser itself refuses entity declarations.
    const std::string padding = "<!--" + std::string(70000, 'p') + "-->";
    const Case cases[] = {
        { "doctype in the prolog", "<?xml version=\"1.0\"?><!-- c --><!DOCTYPE w><w/>", Failure::Code::documentType },
        { "utf-16 doctype", utf16LE("<!DOCTYPE w><w/>"), Failure::Code::documentType },
        { "billion laughs",
            padding + "<!DOCTYPE lolz [<!ENTITY lol \"lol\"><!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
                      "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]><lolz>&lol3;</lolz>",
            Failure::Code::documentType },
        { "external entity", padding + "<!DOCTYPE w [<!ENTITY xxe SYSTEM \"file:///etc/passwd\">]><w>&xxe;</w>",
            Failure::Code::documentType },
        { "parameter entity", padding + "<!DOCTYPE w [<!ENTITY % p SYSTEM \"http://127.0.0.1:1/x.dtd\"> %p;]><w/>",
            Failure::Code::documentType },
        { "lower-case doctype", "<!doctype w><w/>", Failure::Code::malformed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(parseFailure(c.text).code(), c.code);
    }

    // A declaration beyond the pre-scan without entities is read past, and its external
    // subset is never fetched.
    auto root = parse(padding + "<!DOCTYPE w SYSTEM \"file:///etc/passwd\"><w>a&amp;b</w>");
    // The ampersand entity is predefined by XML and needs no declaration, so it still resolves.
    EXPECT_EQ(root->text(), "a&b");
}

TEST(XML, EnforcesElementAndDepthLimits)
{
    struct Case {
        const char* label;
        const char* text;
        XML::Limits limits;
        bool parses;
    };
    // The root counts as one element and as depth 1, so a limit of 3 admits it and two children.
    // Text adds no depth: the text inside b passes at depth 2, while an element there does not.
    const Case cases[] = {
        { "root and two children in 3", "<r><a/><b/></r>", { 3, 10 }, true },
        { "root and three children in 3", "<r><a/><b/><c/></r>", { 3, 10 }, false },
        { "children at depth 2", "<r><a/><b>text</b></r>", { 10, 2 }, true },
        { "grandchild at depth 2", "<r><a><g/></a></r>", { 10, 2 }, false },
        { "root alone at depth 1", "<r/>", { 1, 1 }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.parses)
            EXPECT_NO_THROW(parse(c.text, c.limits));
        else
            EXPECT_EQ(parseFailure(c.text, c.limits), Failure(Failure::Code::tooLarge));
    }

    // None of these elements is closed, so tooLarge instead of malformed shows that parsing stops
    // at the limit, before the end of input. The count stays below 4,000,000, which leaves depth
    // 256 as the limit that is hit.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "<d>";
    EXPECT_EQ(parseFailure(deep), Failure(Failure::Code::tooLarge));
    // Nesting is only 2 deep here, so it is the cap of 4,000 elements that refuses the 5,000
    // children.
    std::string wide = "<r>";
    for (int i = 0; i < 5000; ++i)
        wide += "<e/>";
    EXPECT_EQ(parseFailure(wide, { 4000, 256 }), Failure(Failure::Code::tooLarge));
}

TEST(XML, ResolvesPrefixesWithItsOwnBindings)
{
    // The prefix u is never bound. The inner w:p rebinds w for itself alone, and its sibling must
    // see the outer binding again.
    std::string text = std::string("<w:document xmlns:w=\"") + strictMain + "\" xmlns:r=\"urn:r\" xml:space=\"preserve\">"
        + "<w:body w:val=\"1\" val=\"plain\" u:x=\"unbound\"><p xmlns=\"urn:default\"><q xmlns=\"\"/></p>"
        + "<w:p xmlns:w=\"urn:inner\" w:id=\"inner\"/><w:p w:id=\"outer\"/><u:e/></w:body></w:document>";
    auto root = parse(text);
    EXPECT_TRUE(root->name.is(wordMain, "document"));
    EXPECT_EQ(root->attribute("xml", "space"), "preserve");
    EXPECT_EQ(root->attributes().size(), 1u); // xmlns and xmlns:* never appear

    const XML::Element* body = root->element(wordMain, "body");
    ASSERT_TRUE(body);
    EXPECT_EQ(body->attribute(wordMain, "val"), "1");
    EXPECT_EQ(body->attribute("", "val"), "plain");
    // An attribute with an unbound prefix keeps the prefix in place of a namespace, so it is not
    // found among the plain names. Elements differ, as u:e below shows.
    EXPECT_EQ(body->attribute("u", "x"), "unbound");
    EXPECT_FALSE(body->attribute("", "x"));

    auto children = body->elements();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_TRUE(children[0]->name.is("urn:default", "p"));
    EXPECT_TRUE(children[0]->elements()[0]->name.is("", "q"));
    EXPECT_TRUE(children[1]->name.is("urn:inner", "p"));
    EXPECT_EQ(children[1]->attribute("urn:inner", "id"), "inner");
    EXPECT_TRUE(children[2]->name.is(wordMain, "p"));
    EXPECT_EQ(children[2]->attribute(wordMain, "id"), "outer");
    EXPECT_TRUE(children[3]->name.is("", "e")); // an unbound element prefix names no namespace
    // Three children have the local name p, but only one of them is in the Word namespace.
    EXPECT_EQ(body->elements(wordMain, "p").size(), 1u);
    EXPECT_EQ(body->element(wordMain, "missing"), nullptr);
}

TEST(XML, NormalizesStrictNamespaces)
{
    // The mapping changes the host and inserts 2006 after the first path part, so
    // drawingml/picture becomes drawingml/2006/picture. Names that are already transitional or
    // unknown come back unchanged.
    EXPECT_EQ(XML::normalizedNamespace(strictMain), wordMain);
    EXPECT_EQ(XML::normalizedNamespace("http://purl.oclc.org/ooxml/drawingml/picture"),
        "http://schemas.openxmlformats.org/drawingml/2006/picture");
    EXPECT_EQ(XML::normalizedNamespace("http://purl.oclc.org/ooxml/officeDocument/relationships"),
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    EXPECT_EQ(XML::normalizedNamespace("urn:other"), "urn:other");
    EXPECT_EQ(XML::normalizedNamespace(wordMain), wordMain);
}

TEST(XML, KeepsTextAsItStands)
{
    auto root = parse("<r>\n  <a>one</a>\n  <b>two<![CDATA[<three>]]>four &lt;5&gt;</b>\n</r>");
    EXPECT_EQ(root->elements().size(), 2u);
    // The white space between elements is kept: three runs of it around a and b make five
    // children.
    EXPECT_EQ(root->children().size(), 5u);
    EXPECT_EQ(root->text(), "\n  one\n  two<three>four <5>\n");
    const XML::Element* b = root->element("", "b");
    // Plain characters, the CDATA section and the escaped brackets arrive as one text child, not
    // three.
    ASSERT_EQ(b->children().size(), 1u);
    EXPECT_EQ(*b->children()[0].text(), "two<three>four <5>");

    // Text outside the root is dropped, never an error.
    EXPECT_EQ(parse("<?xml version=\"1.0\"?>\n<r>x</r>\n<!-- done -->\n")->text(), "x");
}

TEST(XML, ReportsMalformedDocuments)
{
    struct Case {
        const char* label;
        std::string text;
    };
    // The byte FF can never occur in UTF-8, which makes the last case an encoding error and not a
    // structural one.
    const Case cases[] = {
        { "empty", "" },
        { "unclosed", "<r><a></r>" },
        { "two roots", "<r/><s/>" },
        { "text only", "just text" },
        { "bad utf-8", "<r>\xFF</r>" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Failure failure = parseFailure(c.text);
        EXPECT_EQ(failure.code(), Failure::Code::malformed);
        EXPECT_FALSE(failure.description().empty());
    }
}

TEST(XML, ReadsUTF16Documents)
{
    std::string text = utf16LE("<?xml version=\"1.0\" encoding=\"UTF-16\"?><r a=\"1\">hi</r>");
    auto root = parse(text);
    // Names and values come back as UTF-8 whatever the encoding of the input.
    EXPECT_EQ(root->attribute("", "a"), "1");
    EXPECT_EQ(root->text(), "hi");
}

TEST(XML, ComparesAttributesInAnyOrder)
{
    EXPECT_EQ(*parse("<r a=\"1\" b=\"2\"><c/>t</r>"), *parse("<r b=\"2\" a=\"1\"><c/>t</r>"));
    EXPECT_FALSE(*parse("<r a=\"1\"/>") == *parse("<r a=\"2\"/>"));
    // The single space after c is a text child of its own, so the two trees differ.
    EXPECT_FALSE(*parse("<r><c/></r>") == *parse("<r><c/> </r>"));
}

TEST(XML, ResolvesEachNameUnderTheBindingsInScope)
{
    // The same qualified names under bindings that change between siblings and are undone at
    // element ends.
    auto root = parse("<r xmlns=\"urn:d\"><a:x xmlns:a=\"urn:1\" a:k=\"1\"/><a:x xmlns:a=\"urn:2\" a:k=\"2\"/><a:x a:k=\"3\"/>"
                      "<y/><z xmlns=\"\"><y/></z><y/><y xmlns=\"urn:e\"/></r>");
    struct Case {
        const char* space;
        const char* local;
        const char* attributeSpace; // of "k", for the a:x elements
    };
    // The third a:x stands where neither sibling's binding reaches: its element name falls to no
    // namespace and its attribute to the bare prefix. The y after z is back in urn:d because the
    // empty default ended with z.
    const Case cases[] = {
        { "urn:1", "x", "urn:1" },
        { "urn:2", "x", "urn:2" },
        { "", "x", "a" },
        { "urn:d", "y", nullptr },
        { "", "z", nullptr },
        { "urn:d", "y", nullptr },
        { "urn:e", "y", nullptr },
    };
    auto children = root->elements();
    // Stops the test on a mismatch, as the loop indexes cases by child position.
    ASSERT_EQ(children.size(), std::size(cases));
    EXPECT_TRUE(root->name.is("urn:d", "r"));
    for (std::size_t i = 0; i < children.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(i);
        EXPECT_TRUE(children[i]->name.is(c.space, c.local)) << children[i]->name.namespaceURI();
        if (c.attributeSpace) {
            ASSERT_EQ(children[i]->attributes().size(), 1u);
            EXPECT_EQ(children[i]->attributes()[0].name.namespaceURI(), c.attributeSpace);
        }
    }
    EXPECT_TRUE(children[4]->elements()[0]->name.is("", "y")); // the default namespace undone
}

TEST(XML, KeepsOneAttributePerName)
{
    // Two prefixes bound to one namespace name one attribute, in short and in long lists.
    for (int others : { 0, 30 }) {
        SCOPED_TRACE(others);
        std::string text = "<r xmlns:a=\"urn:x\" xmlns:b=\"urn:x\" a:k=\"1\"";
        for (int i = 0; i < others; ++i)
            text += " k" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
        text += " b:k=\"2\"/>";
        auto root = parse(text);
        EXPECT_EQ(root->attributes().size(), std::size_t(others) + 1);
        auto value = root->attribute("urn:x", "k");
        // Which of the two values survives is left open; only their merging into one attribute is
        // fixed.
        EXPECT_TRUE(value == "1" || value == "2");
        if (others > 0) {
            // Looks up k29, the last filler, to show that merging in a long list loses no other
            // attribute.
            EXPECT_EQ(root->attribute("", "k" + std::to_string(others - 1)), std::to_string(others - 1));
        }
    }
}

TEST(XML, MergesAdjacentCharacterDataIntoOneText)
{
    auto root = parse("<r>a<b/>c&amp;d<![CDATA[e]]>\r\nf<g>h</g></r>");
    auto children = root->children();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].text(), "a");
    EXPECT_TRUE(children[1].element() && children[1].element()->name.is("", "b"));
    // XML turns the line ending CR LF into a single LF, so the carriage return is gone from the
    // merged text.
    EXPECT_EQ(children[2].text(), "c&de\nf");
    EXPECT_FALSE(children[2].element());
    EXPECT_EQ(children[3].element()->text(), "h");

    // A text longer than the pieces the parser is fed in stays one text.
    std::string large(3'000'000, 'x');
    // The ampersand sits at the middle index and is written as an entity in the source. The second
    // substr starts one character later to skip it, so the parsed text must equal the 3,000,000
    // characters of large.
    large[1'500'000] = '&';
    std::string text = "<r>" + large.substr(0, 1'500'000) + "&amp;" + large.substr(1'500'001) + "</r>";
    auto big = parse(text);
    ASSERT_EQ(big->children().size(), 1u);
    EXPECT_EQ(big->children()[0].text(), large);
}

TEST(XML, ElementsOutliveTheirRootPointerWhileAnyCopyIsHeld)
{
    std::shared_ptr<const XML::Element> root = parse("<r><a v=\"1\">text</a></r>");
    std::shared_ptr<const XML::Element> kept = root;
    const XML::Element* a = root->element("", "a");
    // Drops one of two owners. The raw pointer a owns nothing and stays valid only because kept
    // still holds the tree.
    root.reset();
    EXPECT_EQ(a->attribute("", "v"), "1");
    EXPECT_EQ(kept->text(), "text");
}
