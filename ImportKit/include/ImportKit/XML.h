#pragma once

#include <ImportKit/ImportKitError.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The element tree of one XML part of a Word package, read within limits. Namespace prefixes
// are resolved here and Strict Office namespaces are folded onto their Transitional ones, so
// readers look names up by one (namespace, local name) pair whichever flavour a file uses.
//
// A parsed tree is immutable and lives in one block of memory owned by its root's shared
// pointer: elements, attributes, texts and names hand out references into it, valid as long as
// that pointer (or a copy) is held.
namespace ostrel::XML {

class Name {
public:
    struct Parts {
        std::string namespaceURI;
        std::string local;
    };

    Name() = default;
    // Refers to parts held elsewhere (a tree keeps each distinct name once); they must outlive the name.
    explicit Name(const Parts& parts) : m_parts(&parts) { }

    // The normalised namespace URI; empty for none.
    const std::string& namespaceURI() const;
    const std::string& local() const;

    bool is(std::string_view namespaceURI, std::string_view local) const
    {
        return this->local() == local && this->namespaceURI() == namespaceURI;
    }
    bool operator==(const Name& other) const { return m_parts == other.m_parts || is(other.namespaceURI(), other.local()); }

private:
    const Parts* m_parts = nullptr; // null for the empty name
};

struct Attribute {
    Name name;
    std::string_view value; // entity references replaced
};

class Element;

// A child of an element: an element or a run of text, both held by the tree.
class Node {
public:
    explicit Node(const Element& element) : m_target(reinterpret_cast<std::uintptr_t>(&element)) { }

    const Element* element() const { return isText() ? nullptr : reinterpret_cast<const Element*>(m_target); }
    std::optional<std::string_view> text() const
    {
        if (!isText())
            return std::nullopt;
        const auto* stored = reinterpret_cast<const Text*>(m_target & ~textMark);
        return std::string_view(reinterpret_cast<const char*>(stored + 1), stored->size);
    }
    // The same kind with equal contents.
    bool operator==(const Node& other) const;

private:
    friend class Builder;

    // A text is stored as its size followed by its bytes.
    struct Text {
        std::size_t size;
    };
    static constexpr std::uintptr_t textMark = 1; // elements and texts are aligned, so the low bit is free

    explicit Node(const Text& text) : m_target(reinterpret_cast<std::uintptr_t>(&text) | textMark) { }
    bool isText() const { return (m_target & textMark) != 0; }

    std::uintptr_t m_target;
};

// Elements exist only inside a parsed tree: each is stored with its attributes and children
// right behind it, so it is never copied or moved.
class Element {
public:
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    Name name;

    // Each name once, in document order; never "xmlns" or "xmlns:*".
    std::span<const Attribute> attributes() const
    {
        return { reinterpret_cast<const Attribute*>(this + 1), m_attributeCount };
    }
    // Elements and texts in document order; adjacent character data is one text.
    std::span<const Node> children() const
    {
        return { reinterpret_cast<const Node*>(attributes().data() + m_attributeCount), m_childCount };
    }

    // Element children only, in document order. The pointers live as long as the tree.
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

private:
    friend class Builder;

    Element(Name name, std::uint32_t attributeCount, std::uint32_t childCount)
        : name(name)
        , m_attributeCount(attributeCount)
        , m_childCount(childCount)
    {
    }

    std::uint32_t m_attributeCount;
    std::uint32_t m_childCount;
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
