#include "XMLBuilderPrivate.h"

#include <expat.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <limits>
#include <memory_resource>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace ostrel::XML {

static_assert(std::is_trivially_destructible_v<Element> && std::is_trivially_destructible_v<Node>
        && std::is_trivially_destructible_v<Attribute>,
    "the arena never runs destructors");

namespace {

// Large blocks come straight from the system with huge pages asked for: a tree of millions of
// elements otherwise spends much of its time in page faults. Small blocks use the heap.
class HugePageResource final : public std::pmr::memory_resource {
    static constexpr std::size_t threshold = std::size_t(1) << 20;

    void* do_allocate(std::size_t bytes, std::size_t alignment) override
    {
        if (bytes < threshold)
            return ::operator new(bytes, std::align_val_t(alignment));
        void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::bad_alloc();
        madvise(block, bytes, MADV_HUGEPAGE);
        return block;
    }

    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override
    {
        if (bytes < threshold)
            ::operator delete(block, std::align_val_t(alignment));
        else
            munmap(block, bytes);
    }

    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

HugePageResource& hugePages()
{
    static HugePageResource resource;
    return resource;
}

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};

template<typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}

// A parsed tree: its elements, attributes, child lists and texts in one arena, and each distinct
// name once. Nothing in the arena has a destructor; the arena goes as a whole.
struct Tree {
    Tree() : arena(std::size_t(1) << 16, &hugePages()) { }
    std::pmr::monotonic_buffer_resource arena;
    std::deque<Name::Parts> names;
    const Element* root = nullptr;
};

// Collects the tree from expat's events. Expat runs without its namespace mode: prefixes are
// resolved here from our own binding stacks, so an unbound prefix is never a parse error.
// Attributes and children wait in stacks shared by all open elements until their element ends.
class Builder {
public:
    Builder(const Limits& limits, Tree& tree) : m_limits(limits), m_tree(tree)
    {
        m_pending.reserve(1024);
        m_attributes.reserve(256);
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Builder*>(self)->guarded([&](Builder& builder) { builder.start(name, attributes); });
    }
    static void onEnd(void* self, const XML_Char*)
    {
        static_cast<Builder*>(self)->guarded([](Builder& builder) { builder.end(); });
    }
    static void onCharacters(void* self, const XML_Char* text, int length)
    {
        static_cast<Builder*>(self)->guarded(
            [&](Builder& builder) { builder.characters(std::string_view(text, std::size_t(length))); });
    }
    static void onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
        const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Builder*>(self)->fail(Failure::Code::documentType);
    }

    void attach(XML_Parser parser) { m_parser = parser; }
    const std::optional<Failure>& failure() const { return m_failure; }

    void recordMalformed(std::string description)
    {
        if (!m_failure)
            m_failure = Failure(Failure::Code::malformed, std::move(description));
    }

private:
    struct OpenElement {
        const Name::Parts* name;
        std::size_t firstAttribute; // index of its first attribute in m_attributes
        std::size_t firstChild; // index of its first child in m_pending
        std::size_t bindings; // prefix bindings its start tag made
    };
    struct Binding {
        std::string prefix;
        std::vector<const std::string*> uris; // innermost last; null for a binding to no namespace
    };
    // A qualified name resolved under the bindings of one generation.
    struct RecentName {
        std::string qualifiedName;
        const Name::Parts* parts = nullptr;
        std::uint64_t generation = ~std::uint64_t(0); // none yet
    };
    static constexpr std::size_t recentNameSlots = 64;

    // No exception may cross expat's frames: running out of memory stops the parse instead.
    template<typename Body>
    void guarded(Body body)
    {
        if (m_failure)
            return;
        try {
            body(*this);
        } catch (const std::bad_alloc&) {
            fail(Failure::Code::malformed, "out of memory");
        }
    }

    void fail(Failure::Code code, std::string description = {})
    {
        if (!m_failure)
            m_failure = Failure(code, std::move(description));
        XML_StopParser(m_parser, XML_FALSE);
    }

    std::string_view store(std::string_view text)
    {
        char* copy = static_cast<char*>(m_tree.arena.allocate(text.size(), 1));
        std::memcpy(copy, text.data(), text.size());
        return { copy, text.size() };
    }

    static bool isBinding(const XML_Char* key) { return std::strncmp(key, "xmlns", 5) == 0 && (key[5] == '\0' || key[5] == ':'); }

    void start(const XML_Char* qualifiedName, const XML_Char** attributes)
    {
        flushText();
        ++m_count;
        if (m_count > m_limits.elements || std::int64_t(m_stack.size()) >= m_limits.depth) {
            fail(Failure::Code::tooLarge);
            return;
        }

        std::size_t bindings = 0;
        for (const XML_Char** pair = attributes; *pair; pair += 2) {
            if (isBinding(pair[0])) {
                bind(pair[0][5] == '\0' ? std::string_view() : std::string_view(pair[0] + 6), pair[1]);
                ++bindings;
            }
        }

        std::size_t firstAttribute = m_attributes.size();
        std::size_t total = 0;
        for (const XML_Char** pair = attributes; *pair; pair += 2)
            ++total;
        if (total > scannedAttributes)
            m_attributeIndexes.clear();
        for (const XML_Char** pair = attributes; *pair; pair += 2) {
            if (isBinding(pair[0]))
                continue;
            // Two prefixes bound to one namespace can still name one attribute twice: the later wins.
            const Name::Parts* parts = resolve(pair[0], Role::attribute);
            std::size_t index = indexOfAttribute(parts, firstAttribute, total);
            if (index < m_attributes.size())
                m_attributes[index].value = store(pair[1]);
            else
                m_attributes.push_back({ Name(*parts), store(pair[1]) });
        }

        const Name::Parts* name = resolve(qualifiedName, Role::element);
        m_stack.push_back({ name, firstAttribute, m_pending.size(), bindings });
    }

    static constexpr std::size_t scannedAttributes = 16;

    // Where an attribute of this name already is among those of the current start tag, or the
    // end of the list. Names are interned, so equal names are the same parts; long lists are
    // searched through a map.
    std::size_t indexOfAttribute(const Name::Parts* parts, std::size_t firstAttribute, std::size_t total)
    {
        if (total <= scannedAttributes) {
            for (std::size_t index = firstAttribute; index < m_attributes.size(); ++index) {
                if (m_attributes[index].name == Name(*parts))
                    return index;
            }
            return m_attributes.size();
        }
        return m_attributeIndexes.emplace(parts, m_attributes.size()).first->second;
    }

    // The element is stored once, when it is complete: its attributes and children go right
    // behind it, copied from the stacks they waited in.
    void end()
    {
        if (m_stack.empty())
            return;
        flushText();
        OpenElement open = m_stack.back();
        m_stack.pop_back();
        std::size_t attributeCount = m_attributes.size() - open.firstAttribute;
        std::size_t childCount = m_pending.size() - open.firstChild;
        constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
        if (attributeCount > most || childCount > most) {
            fail(Failure::Code::tooLarge);
            return;
        }
        static_assert(alignof(Attribute) <= alignof(Element) && alignof(Node) <= alignof(Element)
            && sizeof(Element) % alignof(Attribute) == 0 && sizeof(Attribute) % alignof(Node) == 0);
        void* block = m_tree.arena.allocate(sizeof(Element) + attributeCount * sizeof(Attribute) + childCount * sizeof(Node),
            alignof(Element));
        Element* element = new (block) Element(Name(*open.name), std::uint32_t(attributeCount), std::uint32_t(childCount));
        std::uninitialized_copy(m_attributes.begin() + std::ptrdiff_t(open.firstAttribute), m_attributes.end(),
            const_cast<Attribute*>(element->attributes().data()));
        std::uninitialized_copy(m_pending.begin() + std::ptrdiff_t(open.firstChild), m_pending.end(),
            const_cast<Node*>(element->children().data()));
        m_attributes.erase(m_attributes.begin() + std::ptrdiff_t(open.firstAttribute), m_attributes.end());
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(open.firstChild), m_pending.end());

        for (std::size_t count = open.bindings; count > 0; --count) {
            m_bindings[m_bindingLog.back()].uris.pop_back();
            m_bindingLog.pop_back();
            ++m_generation;
        }
        if (m_stack.empty())
            m_tree.root = element;
        else
            m_pending.emplace_back(*element);
    }

    void characters(std::string_view text)
    {
        // Text outside the root is dropped; adjacent pieces (lines, references, CDATA) become one text.
        if (!m_stack.empty())
            m_text.append(text);
    }

    void flushText()
    {
        if (m_text.empty())
            return;
        void* block = m_tree.arena.allocate(sizeof(Node::Text) + m_text.size(), alignof(Node::Text));
        Node::Text* text = new (block) Node::Text { m_text.size() };
        std::memcpy(text + 1, m_text.data(), m_text.size());
        m_pending.push_back(Node(*text));
        m_text.clear();
    }

    void bind(std::string_view prefix, std::string_view uri)
    {
        auto found = std::find_if(m_bindings.begin(), m_bindings.end(), [&](const Binding& binding) { return binding.prefix == prefix; });
        if (found == m_bindings.end())
            found = m_bindings.insert(m_bindings.end(), Binding { std::string(prefix), {} });
        found->uris.push_back(uri.empty() ? nullptr : intern(uri));
        m_bindingLog.push_back(std::size_t(found - m_bindings.begin()));
        ++m_generation;
    }

    // The innermost binding of a prefix ("" for the default namespace); null when unbound.
    // A binding to the empty URI is present but holds null.
    const std::string* const* lookup(std::string_view prefix) const
    {
        for (const Binding& binding : m_bindings) {
            if (binding.prefix == prefix)
                return binding.uris.empty() ? nullptr : &binding.uris.back();
        }
        return nullptr;
    }

    enum class Role { element, attribute };

    // Most documents bind their prefixes once, on the root, and use a few names over and over:
    // recent resolutions are kept in a small table, valid while the bindings stay as they were.
    const Name::Parts* resolve(const XML_Char* qualifiedName, Role role)
    {
        std::uint32_t hash = 2166136261u;
        const XML_Char* end = qualifiedName;
        for (; *end; ++end)
            hash = (hash ^ std::uint8_t(*end)) * 16777619u;
        std::string_view name(qualifiedName, std::size_t(end - qualifiedName));
        auto& recent = role == Role::element ? m_recentElementNames : m_recentAttributeNames;
        RecentName& slot = recent[hash % recentNameSlots];
        if (slot.generation == m_generation && slot.qualifiedName == name)
            return slot.parts;
        const Name::Parts* parts = resolveUnderBindings(name, role);
        slot.qualifiedName.assign(name);
        slot.parts = parts;
        slot.generation = m_generation;
        return parts;
    }

    const Name::Parts* resolveUnderBindings(std::string_view qualifiedName, Role role)
    {
        std::size_t colon = qualifiedName.find(':');
        const std::string* space = nullptr;
        std::string_view local = qualifiedName;
        if (colon == std::string_view::npos) {
            // The default namespace applies to elements only.
            if (role == Role::element) {
                if (const std::string* const* bound = lookup(""))
                    space = *bound;
            }
        } else {
            std::string_view prefix = qualifiedName.substr(0, colon);
            local = qualifiedName.substr(colon + 1);
            if (const std::string* const* bound = lookup(prefix))
                space = *bound;
            else if (role == Role::attribute)
                space = intern(prefix); // "xml:space" and unbound prefixes keep the prefix as namespace
        }
        return name(space, local);
    }

    // Each distinct (namespace, local name) pair of the tree is held once.
    const Name::Parts* name(const std::string* space, std::string_view local)
    {
        auto& byLocal = m_names[space && !space->empty() ? space : nullptr];
        auto found = byLocal.find(local);
        if (found != byLocal.end())
            return found->second;
        const Name::Parts& parts = m_tree.names.emplace_back(Name::Parts { space ? *space : std::string(), std::string(local) });
        byLocal.emplace(std::string(local), &parts);
        return &parts;
    }

    const std::string* intern(std::string_view uri)
    {
        return &*m_uris.emplace(normalizedNamespace(uri)).first;
    }

    Limits m_limits;
    Tree& m_tree;
    XML_Parser m_parser = nullptr;

    std::vector<OpenElement> m_stack;
    std::vector<Attribute> m_attributes; // attributes of the open elements, outermost first
    std::vector<Node> m_pending; // children of the open elements, outermost first
    std::string m_text; // character data not yet stored, of the innermost open element
    std::vector<Binding> m_bindings; // a document binds few prefixes: searched in order
    std::vector<std::size_t> m_bindingLog; // indexes into m_bindings in binding order, to undo at element ends
    std::uint64_t m_generation = 0; // changes whenever a binding is made or undone
    std::unordered_map<const Name::Parts*, std::size_t> m_attributeIndexes; // of the current start tag
    std::array<RecentName, recentNameSlots> m_recentElementNames;
    std::array<RecentName, recentNameSlots> m_recentAttributeNames;
    std::unordered_set<std::string> m_uris; // normalised, each once
    std::unordered_map<const std::string*, TextMap<const Name::Parts*>> m_names;
    std::int64_t m_count = 0;
    std::optional<Failure> m_failure;
};

std::shared_ptr<const Element> buildTree(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        throw Failure(Failure::Code::malformed, "out of memory");
    auto tree = std::make_shared<Tree>();
    Builder builder(limits, *tree);
    builder.attach(parser.get());
    XML_SetUserData(parser.get(), &builder);
    XML_SetElementHandler(parser.get(), &Builder::onStart, &Builder::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &Builder::onCharacters);
    XML_SetEntityDeclHandler(parser.get(), &Builder::onEntityDeclaration);
    // No external entity handler and no parameter entity parsing: nothing outside is ever read.
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    // Fed in pieces: expat runs about twice as fast on megabyte pieces as on one huge buffer.
    constexpr std::size_t chunk = std::size_t(1) << 20;
    std::size_t offset = 0;
    XML_Status status = XML_STATUS_OK;
    do {
        std::size_t take = std::min(chunk, bytes.size() - offset);
        bool last = offset + take == bytes.size();
        status = XML_Parse(parser.get(), reinterpret_cast<const char*>(bytes.data() + offset), int(take), last);
        offset += take;
    } while (status == XML_STATUS_OK && offset < bytes.size());

    if (status != XML_STATUS_OK) {
        XML_Error code = XML_GetErrorCode(parser.get());
        builder.recordMalformed(std::string(XML_ErrorString(code)) + " (line "
            + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ", column "
            + std::to_string(XML_GetCurrentColumnNumber(parser.get())) + ")");
    }
    if (builder.failure())
        throw *builder.failure();
    if (!tree->root)
        throw Failure(Failure::Code::malformed, "no root element");
    const Element* root = tree->root;
    return std::shared_ptr<const Element>(std::move(tree), root);
}

}
