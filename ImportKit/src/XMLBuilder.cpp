#include "XMLBuilderPrivate.h"

#include <expat.h>
#include <sys/mman.h>

#include <algorithm>
#include <iterator>
#include <memory_resource>
#include <unordered_map>

namespace ostrel::XML {

namespace {

// Large blocks come straight from the system with huge pages asked for: a tree of millions of
// elements otherwise spends most of its time in page faults. Small blocks use the heap.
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

// A parsed tree and the arena that holds it; handed out through its root.
struct Tree {
    Tree() : arena(std::size_t(1) << 16, &hugePages()) { }
    std::pmr::monotonic_buffer_resource arena;
    std::optional<Element> root;
};

// Collects the tree from expat's events. Expat runs without its namespace mode: prefixes are
// resolved here from our own binding stacks, so an unbound prefix is never a parse error.
class Builder {
public:
    Builder(const Limits& limits, std::pmr::memory_resource& arena)
        : m_limits(limits)
        , m_arena(&arena)
        , m_pending(&hugePages())
    {
        m_pending.reserve(1024);
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Builder*>(self)->start(name, attributes);
    }
    static void onEnd(void* self, const XML_Char*) { static_cast<Builder*>(self)->end(); }
    static void onCharacters(void* self, const XML_Char* text, int length)
    {
        static_cast<Builder*>(self)->characters(std::string_view(text, std::size_t(length)));
    }
    static void onEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
        const XML_Char*, const XML_Char*, const XML_Char*)
    {
        static_cast<Builder*>(self)->fail(Failure::Code::documentType);
    }

    void attach(XML_Parser parser) { m_parser = parser; }
    const std::optional<Failure>& failure() const { return m_failure; }
    std::optional<Element>& root() { return m_root; }

    void recordMalformed(std::string description)
    {
        if (!m_failure)
            m_failure = Failure(Failure::Code::malformed, std::move(description));
    }

private:
    void fail(Failure::Code code)
    {
        if (!m_failure)
            m_failure = Failure(code);
        XML_StopParser(m_parser, XML_FALSE);
    }

    void start(std::string_view qualifiedName, const XML_Char** attributes)
    {
        if (m_failure)
            return;
        ++m_count;
        if (m_count > m_limits.elements || std::int64_t(m_stack.size()) >= m_limits.depth) {
            fail(Failure::Code::tooLarge);
            return;
        }

        std::size_t bindingsBefore = m_bindingLog.size();
        for (const XML_Char** pair = attributes; *pair; pair += 2) {
            std::string_view key = pair[0];
            if (key == "xmlns")
                bind("", pair[1]);
            else if (key.starts_with("xmlns:"))
                bind(key.substr(6), pair[1]);
        }
        m_bindingCounts.push_back(m_bindingLog.size() - bindingsBefore);

        Element element(m_arena);
        std::size_t attributeCount = 0;
        for (const XML_Char** pair = attributes; *pair; pair += 2)
            ++attributeCount;
        element.attributes.reserve(attributeCount);
        for (const XML_Char** pair = attributes; *pair; pair += 2) {
            std::string_view key = pair[0];
            std::size_t colon = key.find(':');
            std::shared_ptr<const std::string> space;
            std::string_view local = key;
            if (colon == std::string_view::npos) {
                if (key == "xmlns")
                    continue;
            } else {
                std::string_view prefix = key.substr(0, colon);
                if (prefix == "xmlns")
                    continue;
                const std::shared_ptr<const std::string>* bound = lookup(prefix);
                space = bound ? *bound : intern(prefix);
                local = key.substr(colon + 1);
            }
            Name attributeName = name(space, local);
            auto existing = std::find_if(element.attributes.begin(), element.attributes.end(),
                [&](const auto& attribute) { return attribute.first == attributeName; });
            if (existing != element.attributes.end())
                existing->second = pair[1];
            else
                element.attributes.emplace_back(std::move(attributeName), std::string_view(pair[1]));
        }

        std::size_t colon = qualifiedName.find(':');
        std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qualifiedName.substr(0, colon);
        std::string_view local = colon == std::string_view::npos ? qualifiedName : qualifiedName.substr(colon + 1);
        const std::shared_ptr<const std::string>* bound = lookup(prefix);
        element.name = name(bound ? *bound : nullptr, local);
        m_stack.push_back({ std::move(element), m_pending.size() });
    }

    void end()
    {
        if (m_failure || m_stack.empty())
            return;
        OpenElement open = std::move(m_stack.back());
        m_stack.pop_back();
        Element& element = open.element;
        // Children wait in one shared stack while their element is open, so that each element's
        // own list is allocated once, at its final size.
        element.children.reserve(m_pending.size() - open.firstChild);
        std::move(m_pending.begin() + std::ptrdiff_t(open.firstChild), m_pending.end(), std::back_inserter(element.children));
        m_pending.erase(m_pending.begin() + std::ptrdiff_t(open.firstChild), m_pending.end());
        for (std::size_t count = m_bindingCounts.back(); count > 0; --count) {
            m_bindings[m_bindingLog.back()].uris.pop_back();
            m_bindingLog.pop_back();
        }
        m_bindingCounts.pop_back();
        if (m_stack.empty())
            m_root = std::move(element);
        else
            m_pending.emplace_back(std::move(element));
    }

    void characters(std::string_view text)
    {
        if (m_failure || m_stack.empty())
            return;
        if (m_pending.size() > m_stack.back().firstChild) {
            if (std::pmr::string* last = m_pending.back().mutableText()) {
                last->append(text);
                return;
            }
        }
        m_pending.emplace_back(std::pmr::string(text, m_arena));
    }

    void bind(std::string_view prefix, std::string_view uri)
    {
        auto found = std::find_if(m_bindings.begin(), m_bindings.end(), [&](const Binding& binding) { return binding.prefix == prefix; });
        if (found == m_bindings.end())
            found = m_bindings.insert(m_bindings.end(), Binding { std::string(prefix), {} });
        found->uris.push_back(uri.empty() ? nullptr : intern(uri));
        m_bindingLog.push_back(std::size_t(found - m_bindings.begin()));
    }

    // The innermost binding of a prefix ("" for the default namespace); null when unbound.
    // A binding to the empty URI is present but holds null.
    const std::shared_ptr<const std::string>* lookup(std::string_view prefix) const
    {
        for (const Binding& binding : m_bindings) {
            if (binding.prefix == prefix)
                return binding.uris.empty() ? nullptr : &binding.uris.back();
        }
        return nullptr;
    }

    // Each distinct (namespace, local name) pair of the tree is held once.
    Name name(const std::shared_ptr<const std::string>& space, std::string_view local)
    {
        auto& byLocal = m_names[space && !space->empty() ? space.get() : nullptr];
        auto found = byLocal.find(local);
        if (found != byLocal.end())
            return Name(found->second);
        auto parts = std::make_shared<const Name::Parts>(Name::Parts { space ? *space : std::string(), std::string(local) });
        byLocal.emplace(std::string(local), parts);
        return Name(std::move(parts));
    }

    std::shared_ptr<const std::string> intern(std::string_view uri)
    {
        std::string_view normalized = normalizedNamespace(uri);
        auto found = m_interned.find(std::string(normalized));
        if (found != m_interned.end())
            return found->second;
        auto text = std::make_shared<const std::string>(normalized);
        m_interned.emplace(*text, text);
        return text;
    }

    Limits m_limits;
    Element::Allocator m_arena;
    XML_Parser m_parser = nullptr;
    std::optional<Element> m_root;
    struct OpenElement {
        Element element;
        std::size_t firstChild = 0; // index of its first child in m_pending
    };
    struct Binding {
        std::string prefix;
        std::vector<std::shared_ptr<const std::string>> uris; // innermost last
    };

    std::vector<OpenElement> m_stack;
    std::pmr::vector<Node> m_pending; // children of the open elements, outermost first
    std::vector<Binding> m_bindings; // a document binds few prefixes: searched in order
    std::vector<std::size_t> m_bindingLog; // indexes into m_bindings in binding order, to undo at element ends
    std::vector<std::size_t> m_bindingCounts; // bindings made by each open element
    std::unordered_map<std::string, std::shared_ptr<const std::string>> m_interned;
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
    };
    std::unordered_map<const std::string*,
        std::unordered_map<std::string, std::shared_ptr<const Name::Parts>, TextHash, std::equal_to<>>>
        m_names;
    std::int64_t m_count = 0;
    std::optional<Failure> m_failure;
};

struct ParserDeleter {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}

std::shared_ptr<const Element> buildTree(std::span<const std::uint8_t> bytes, const Limits& limits)
{
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate(nullptr));
    if (!parser)
        throw Failure(Failure::Code::malformed, "out of memory");
    auto tree = std::make_shared<Tree>();
    Builder builder(limits, tree->arena);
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
    if (!builder.root())
        throw Failure(Failure::Code::malformed, "no root element");
    tree->root.emplace(std::move(*builder.root()));
    return std::shared_ptr<const Element>(tree, &*tree->root);
}

}
