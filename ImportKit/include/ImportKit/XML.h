#pragma once

#include <ImportKit/ImportKitError.h>

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// The element tree of one XML part of a Word package, read within limits. Namespace prefixes
// are resolved here and Strict Office namespaces are folded onto their Transitional ones, so
// readers look names up by one (namespace, local name) pair whichever flavour a file uses.
namespace ostrel::XML {

class Name {
public:
    struct Parts {
        std::string namespaceURI;
        std::string local;
    };

    Name() = default;
    Name(std::string_view namespaceURI, std::string_view local);
    // Shares parts that other names already hold: a parsed tree keeps each distinct name once.
    explicit Name(std::shared_ptr<const Parts> parts) : m_parts(std::move(parts)) { }

    // The normalised namespace URI; empty for none.
    const std::string& namespaceURI() const;
    const std::string& local() const;

    bool is(std::string_view namespaceURI, std::string_view local) const
    {
        return this->local() == local && this->namespaceURI() == namespaceURI;
    }
    bool operator==(const Name& other) const { return m_parts == other.m_parts || is(other.namespaceURI(), other.local()); }

private:
    std::shared_ptr<const Parts> m_parts; // null for the empty name
};

class Node;

class Element {
public:
    // Where an element keeps its attributes, children and texts. Parsed trees keep all of it in
    // one arena that lives as long as the tree; elements made or copied elsewhere use the
    // default memory.
    using Allocator = std::pmr::polymorphic_allocator<std::byte>;

    Element() = default;
    explicit Element(Allocator allocator);

    Name name;
    std::pmr::vector<std::pair<Name, std::pmr::string>> attributes; // each name once
    std::pmr::vector<Node> children; // document order

    // Element children only, in document order. The pointers live as long as this element.
    std::vector<const Element*> elements() const;
    std::vector<const Element*> elements(std::string_view namespaceURI, std::string_view local) const;
    // The first such child, or null.
    const Element* element(std::string_view namespaceURI, std::string_view local) const;
    // Unprefixed attributes have the empty namespace.
    std::optional<std::string> attribute(std::string_view namespaceURI, std::string_view local) const;
    // Own and descendant text, concatenated in document order, nothing trimmed.
    std::string text() const;

    // Equal names, equal attributes in any order, equal children.
    bool operator==(const Element& other) const;
};

// A child of an element: an element or a run of text.
class Node {
public:
    explicit Node(Element element);
    explicit Node(std::pmr::string text);

    const Element* element() const { return std::get_if<Element>(&m_value); }
    const std::pmr::string* text() const { return std::get_if<std::pmr::string>(&m_value); }
    std::pmr::string* mutableText() { return std::get_if<std::pmr::string>(&m_value); }
    bool operator==(const Node& other) const;

private:
    std::variant<Element, std::pmr::string> m_value;
};

struct Limits {
    Limits(std::int64_t elements, std::int64_t depth) : elements(elements), depth(depth) { }
    std::int64_t elements; // most start tags, the root included
    std::int64_t depth; // most elements open at once; the root is depth 1
    bool operator==(const Limits&) const = default;
};

class Failure : public ImportKitError {
public:
    enum class Code { malformed, documentType, tooLarge };
    explicit Failure(Code code, std::string description = {});
    Code code() const { return m_code; }
    // The parser's description of a malformed document.
    const std::string& description() const { return m_description; }
    bool operator==(const Failure& other) const { return m_code == other.m_code && m_description == other.m_description; }

private:
    Code m_code;
    std::string m_description;
};

// Parses one XML document. Throws Failure: documentType for a document type declaration before
// the first element or any entity declaration, tooLarge past a limit, malformed otherwise.
// External entities are never read. The tree is immutable and shared, never copied.
std::shared_ptr<const Element> parse(std::span<const std::uint8_t> bytes, const Limits& limits);

// Whether a document type declaration comes before the first element (first 65,536 bytes).
bool checkProlog(std::span<const std::uint8_t> bytes);

// The Transitional namespace for a Strict one; any other URI unchanged.
std::string_view normalizedNamespace(std::string_view uri);

}
