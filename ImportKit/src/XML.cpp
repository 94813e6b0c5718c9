/*
 * Offers the queries on a parsed XML tree and the entry point that produces one. parse scans the
 * start of the input with checkProlog, throws if it finds a document type, and otherwise lets
 * buildTree run expat. Lookups on Element scan its direct children or attributes in order and hand
 * out elements as pointers into the tree, which stay valid only while the shared pointer from
 * parse, or a copy of it, is held. Strict namespace URIs are rewritten by normalizedNamespace
 * while the tree is built, so callers search with the transitional ones.
 */
#include <ImportKit/XML.h>

#include "XMLBuilderPrivate.h"

#include <algorithm>

namespace ostrel::XML {

namespace {

// The Name accessors return references, so a Name without parts needs a string that outlives the
// call.
const std::string& emptyText()
{
    static const std::string empty;
    return empty;
}

std::string describe(Failure::Code code, const std::string& description)
{
    switch (code) {
    case Failure::Code::malformed: return "XML: malformed: " + description;
    case Failure::Code::documentType: return "XML: document type or entity declarations are not read";
    case Failure::Code::tooLarge: return "XML: too many or too deeply nested elements";
    }
    return "XML: failure";
}

// Lets normalizedNamespace skip the table for other URIs. A strict entry that did not start with
// this prefix would not be found.
constexpr std::string_view strictHost = "http://purl.oclc.org";

struct NamespacePair {
    std::string_view strict;
    std::string_view transitional;
};

constexpr NamespacePair strictNamespaces[] = {
    { "http://purl.oclc.org/ooxml/wordprocessingml/main", "http://schemas.openxmlformats.org/wordprocessingml/2006/main" },
    { "http://purl.oclc.org/ooxml/officeDocument/relationships", "http://schemas.openxmlformats.org/officeDocument/2006/relationships" },
    { "http://purl.oclc.org/ooxml/officeDocument/math", "http://schemas.openxmlformats.org/officeDocument/2006/math" },
    { "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing", "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" },
    { "http://purl.oclc.org/ooxml/drawingml/main", "http://schemas.openxmlformats.org/drawingml/2006/main" },
    { "http://purl.oclc.org/ooxml/drawingml/picture", "http://schemas.openxmlformats.org/drawingml/2006/picture" },
};


// Walks depth first, which keeps document order: text "a", a child holding "c", then text "d" give
// "acd". The recursion goes as deep as the tree. A node that is not an element is a text, so
// text() can be dereferenced.
void collectText(const Element& element, std::string& out)
{
    for (const Node& child : element.children()) {
        if (const Element* inner = child.element())
            collectText(*inner, out);
        else
            out += *child.text();
    }
}

}

const std::string& Name::namespaceURI() const { return m_parts ? m_parts->namespaceURI : emptyText(); }
const std::string& Name::local() const { return m_parts ? m_parts->local : emptyText(); }

// An element and a text are unequal whatever they hold. Two elements are compared by Element's
// operator, which comes back here for their children.
bool Node::operator==(const Node& other) const
{
    const Element* element = this->element();
    const Element* otherElement = other.element();
    if (element || otherElement)
        return element && otherElement && *element == *otherElement;
    return text() == other.text();
}

std::vector<const Element*> Element::elements() const
{
    std::vector<const Element*> result;
    for (const Node& child : children()) {
        if (const Element* element = child.element())
            result.push_back(element);
    }
    return result;
}

std::vector<const Element*> Element::elements(std::string_view namespaceURI, std::string_view local) const
{
    std::vector<const Element*> result;
    for (const Node& child : children()) {
        if (const Element* element = child.element(); element && element->name.is(namespaceURI, local))
            result.push_back(element);
    }
    return result;
}

// Returns the first match among the direct children, or null; deeper descendants are not searched.
const Element* Element::element(std::string_view namespaceURI, std::string_view local) const
{
    for (const Node& child : children()) {
        if (const Element* element = child.element(); element && element->name.is(namespaceURI, local))
            return element;
    }
    return nullptr;
}

// Returns a copy, which may outlive the tree. An attribute that is present but empty gives an
// empty string, not nullopt.
std::optional<std::string> Element::attribute(std::string_view namespaceURI, std::string_view local) const
{
    for (const Attribute& attribute : attributes()) {
        if (attribute.name.is(namespaceURI, local))
            return std::string(attribute.value);
    }
    return std::nullopt;
}

std::string Element::text() const
{
    std::string out;
    collectText(*this, out);
    return out;
}

bool Element::operator==(const Element& other) const
{
    // The counts must be compared first: std::equal below gets no end for the other list and would
    // run past it if that list were shorter.
    if (!(name == other.name) || m_attributeCount != other.m_attributeCount || m_childCount != other.m_childCount)
        return false;
    auto children = this->children();
    if (!std::equal(children.begin(), children.end(), other.children().begin()))
        return false;
    auto otherAttributes = other.attributes();
    // Attribute order does not matter, unlike child order. The builder keeps each attribute name
    // once per element, so with equal counts a match for each attribute here covers the other side
    // too.
    for (const Attribute& attribute : attributes()) {
        bool found = std::any_of(otherAttributes.begin(), otherAttributes.end(),
            [&](const Attribute& candidate) { return candidate.name == attribute.name && candidate.value == attribute.value; });
        if (!found)
            return false;
    }
    return true;
}

// The base class is initialised first, so the message is built before the description is moved
// into its member.
Failure::Failure(Code code, std::string description)
    : ImportKitError(describe(code, description))
    , m_code(code)
    , m_description(std::move(description))
{
}

// Only exact matches are mapped; an unlisted strict URI comes back unchanged. The view refers to
// the argument or to the static table, so the caller must keep uri alive while using it.
std::string_view normalizedNamespace(std::string_view uri)
{
    if (!uri.starts_with(strictHost))
        return uri;
    for (const NamespacePair& pair : strictNamespaces) {
        if (pair.strict == uri)
            return pair.transitional;
    }
    return uri;
}

// Tells whether a document type declaration comes before the root element. Comments and processing
// instructions are skipped as a whole, so the word DOCTYPE inside them does not count, and any
// other tag ends the scan. The size limit keeps the cost independent of the document's length.
bool checkProlog(std::span<const std::uint8_t> bytes)
{
    bytes = bytes.first(std::min<std::size_t>(bytes.size(), 65536));
    // Only ASCII markup decides, so UTF-8 is scanned as it stands (replacing invalid sequences
    // never makes or removes an ASCII character) and UTF-16 is narrowed to ASCII and a stand-in.
    std::string text;
    bool utf16LE = bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE;
    bool utf16BE = bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF;
    if (utf16LE || utf16BE) {
        // Rounds down to whole 16-bit units, so 7 bytes count as 6 and reading bytes[i + 1] stays
        // in range. The loop starts at 2 to pass over the byte order mark.
        std::size_t count = bytes.size() & ~std::size_t(1);
        bool valid = true;
        for (std::size_t i = 2; i < count; i += 2) {
            std::uint16_t unit = utf16LE ? std::uint16_t(bytes[i] | bytes[i + 1] << 8) : std::uint16_t(bytes[i] << 8 | bytes[i + 1]);
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                std::size_t next = i + 2;
                // A high half at the very end has no partner; the 0 used instead fails the range
                // check below.
                std::uint16_t low = next < count ? (utf16LE ? std::uint16_t(bytes[next] | bytes[next + 1] << 8) : std::uint16_t(bytes[next] << 8 | bytes[next + 1])) : 0;
                if (!(low >= 0xDC00 && low <= 0xDFFF)) {
                    valid = false;
                    break;
                }
                text.push_back('\x01');
                i = next;
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                valid = false;
                break;
            }
            text.push_back(unit < 0x80 ? char(unit) : '\x01');
        }
        if (!valid)
            text.clear();
    } else {
        text.assign(bytes.begin(), bytes.end());
    }

    std::size_t position = 0;
    for (;;) {
        std::size_t open = text.find('<', position);
        if (open == std::string::npos)
            return false;
        std::string_view rest = std::string_view(text).substr(open);
        if (rest.starts_with("<!DOCTYPE"))
            return true;
        std::string_view terminator;
        if (rest.starts_with("<?"))
            terminator = "?>";
        else if (rest.starts_with("<!--"))
            terminator = "-->";
        else
            return false;
        std::size_t end = text.find(terminator, open);
        // An unterminated comment or instruction is not judged here; expat reports it when the
        // tree is built.
        if (end == std::string::npos)
            return false;
        // Continuing after the terminator keeps markup inside the skipped part from being seen and
        // moves the scan forward each round.
        position = end + terminator.size();
    }
}

// Failures reach the caller as a thrown Failure, so the result is not null. It points at the root
// but shares ownership of the whole tree, so holding it keeps all descendants alive.
std::shared_ptr<const Element> parse(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    if (checkProlog(bytes))
        throw Failure(Failure::Code::documentType);
    return buildTree(bytes, limits);
}

}
