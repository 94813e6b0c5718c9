/*
 * Runs Markdown through scripts in a JavaScriptCore context and turns what they return into C++
 * values. Construction loads the scripts from the web root; render, tokenRuns and links then clear
 * the last exception, call a member of the global OstrelRender and check what came back. The
 * context's exception handler just records a message in m_lastException, so the code tests that
 * field after calling into the engine and throws Failure itself. HTML and tokens leave in pieces
 * through a callback, and the overloads that return one string are built on those.
 */
#include <RenderKit/ScriptRenderer.h>

#include <RenderKit/RenderResources.h>

#include <PlatformKit/GLibPtr.h>
#include <PlatformKit/GObjectPtr.h>

#include <jsc/jsc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>

namespace ostrel {

namespace {

// Our scripts and the vendored bundles are a few megabytes; anything far larger is not ours.
constexpr std::uintmax_t maximumScriptSize = 64u << 20;

// Evaluated in this order in one context, so a later script can use the globals of an earlier one.
constexpr const char* scriptNames[] = { "vendor/markdown-it.min.js", "vendor/highlight.min.js", "ostrel-render.js" };

// Gives the whole file or nothing. A path that is not a regular file, a size over the limit, a
// short read, a NUL byte or invalid UTF-8 all end in nullopt, which load reports as a missing
// resource.
std::optional<std::string> readScript(const std::filesystem::path& path)
{
    // With an error_code the filesystem calls report trouble here instead of throwing their own
    // exception type past the caller.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return std::nullopt;
    auto size = std::filesystem::file_size(path, error);
    if (error || size > maximumScriptSize)
        return std::nullopt;
    std::ifstream stream(path, std::ios::binary);
    if (!stream)
        return std::nullopt;
    std::string text(size, '\0');
    if (!stream.read(text.data(), static_cast<std::streamsize>(size)))
        return std::nullopt;
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        return std::nullopt;
    return text;
}

ScriptRenderer::Failure scriptFailure(std::string text)
{
    return ScriptRenderer::Failure(ScriptRenderer::Failure::Code::script, std::move(text));
}

// Keeps the conversion to int defined: null, a non-number, NaN, an infinity or a value beyond
// int's range gives 0.
int integerOf(JSCValue* value)
{
    if (!value || !jsc_value_is_number(value))
        return 0;
    double number = jsc_value_to_double(value);
    if (!std::isfinite(number))
        return 0;
    // Fractions go toward zero, so 2.9 becomes 2 and -2.9 becomes -2. Truncating before the range
    // check lets 2147483647.5 still count as the largest int.
    number = std::trunc(number);
    if (number > std::numeric_limits<int>::max() || number < std::numeric_limits<int>::min())
        return 0;
    return static_cast<int>(number);
}

// Goes through bytes with a size rather than a C string, so a NUL inside the text does not cut it
// short.
std::string stringOf(JSCValue* value)
{
    GBytesPtr bytes(jsc_value_to_string_as_bytes(value));
    if (!bytes)
        return {};
    gsize size = 0;
    auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    return std::string(data ? data : "", size);
}

// The caller owns the reference returned. Null or a non-object gives null without asking the
// engine; a getter that throws is noticed through the exception handler, not through this result.
GObjectPtr<JSCValue> property(JSCValue* object, const char* name)
{
    if (!object || !jsc_value_is_object(object))
        return nullptr;
    return adoptGObject(jsc_value_object_get_property(object, name));
}

// A length that is missing, negative or not a number counts as 0, so loops over it do not run.
int arrayLength(JSCValue* array)
{
    auto length = property(array, "length");
    return std::max(0, integerOf(length.get()));
}

}

using Failure = ScriptRenderer::Failure;

// The message reads m_text because the parameter has been moved from by then. Members are
// initialised in declaration order, so m_text must stay declared before m_message. A missing "Web"
// reads "ScriptRenderer: missing resource Web".
Failure::Failure(Code code, std::string text)
    : m_code(code)
    , m_text(std::move(text))
    , m_message("ScriptRenderer: " + std::string(code == Code::missingResource ? "missing resource " : "") + m_text)
{
}

// Members are destroyed in reverse order, so the cutter is released before the context it belongs
// to.
struct ScriptRenderer::Engine {
    GObjectPtr<JSCContext> context;
    // Cuts a string into pieces of at most `size` code units without parting a surrogate pair.
    GObjectPtr<JSCValue> cutter;
};

namespace {

// The outer parentheses make evaluation yield the function itself. With size 4 and a high
// surrogate as the fourth unit, the first piece gets three units and the next begins with the
// whole pair. The size must be at least 2: with 1, such a pair would push end back to start and
// the loop would not advance.
constexpr const char* cutterSource = R"JS((function (text, size) {
  var pieces = [];
  for (var start = 0; start < text.length;) {
    var end = Math.min(text.length, start + size);
    var last = text.charCodeAt(end - 1);
    if (end < text.length && last >= 0xD800 && last <= 0xDBFF) end -= 1;
    pieces.push(text.slice(start, end));
    start = end;
  }
  return pieces;
}))JS";

// UTF-16 code units per piece handed out: at most three times as many UTF-8 bytes.
constexpr int outputPieceLength = 1 << 18;

// Past 2^53 a piece length would not survive as a script number; such a piece is the whole text anyway.
constexpr std::size_t largestLength = std::size_t(1) << 53;

}

ScriptRenderer::ScriptRenderer()
{
    // No web root becomes an empty path, which load reports as the missing resource "Web".
    auto webRoot = RenderResources::webRoot();
    load(webRoot ? webRoot->string() : std::string());
}

ScriptRenderer::ScriptRenderer(const std::optional<std::string>& webRoot)
{
    load(webRoot.value_or(std::string()));
}

ScriptRenderer::~ScriptRenderer() = default;

// JavaScriptCore expects its options to be set before any other use of its API, so this has to run
// ahead of the first ScriptRenderer. The result tells whether the engine took the option.
bool ScriptRenderer::preferSmallHeap()
{
    // The heap size at which the engine starts collecting, rather than a share of the memory.
    // Smaller than this, the collections cost more time than the memory they keep down.
    constexpr guint firstCollection = 16u << 20;
    return jsc_options_set_uint("gcMaxHeapSize", firstCollection);
}

// FTL is the engine's last optimising tier; the tiers below it go on compiling hot code. The same
// timing rule holds as for preferSmallHeap.
bool ScriptRenderer::skipTopTierCompiler()
{
    return jsc_options_set_boolean("useFTLJIT", FALSE);
}

// Both constructors end here, so a throw means that no renderer comes into being. The exception
// handler has to be in place before the first evaluation, or a failing script would go unrecorded.
void ScriptRenderer::load(const std::string& webRoot)
{
    m_lastException.reset();
    m_engine = std::make_unique<Engine>();
    m_engine->context = adoptGObject(jsc_context_new());
    if (!m_engine->context)
        throw Failure(Failure::Code::missingResource, "Web");

    std::error_code error;
    if (webRoot.empty() || !std::filesystem::is_directory(webRoot, error))
        throw Failure(Failure::Code::missingResource, "Web");

    // The handler lives exactly as long as the context, which this renderer alone owns.
    jsc_context_push_exception_handler(
        m_engine->context.get(),
        [](JSCContext*, JSCException* exception, gpointer data) {
            // The handler was given the plain address of this renderer, so the object must stay
            // where it is for as long as the context lives.
            auto* self = static_cast<ScriptRenderer*>(data);
            GCharPtr text(exception ? jsc_exception_to_string(exception) : nullptr);
            // Some text is stored even for an exception that has none, because callers test
            // whether m_lastException holds a value.
            self->m_lastException = text && *text ? std::string(text.get()) : std::string("unknown error");
        },
        this, nullptr);

    m_engine->cutter = adoptGObject(jsc_context_evaluate(m_engine->context.get(), cutterSource, -1));
    if (m_lastException || !m_engine->cutter || !jsc_value_is_function(m_engine->cutter.get()))
        throw Failure(Failure::Code::script, "cutter: " + m_lastException.value_or("not a function"));

    for (const char* name : scriptNames) {
        auto path = std::filesystem::path(webRoot) / name;
        auto text = readScript(path);
        if (!text)
            throw Failure(Failure::Code::missingResource, name);
        // The URI and first line number let the engine's errors point into the script file. The
        // script's own value is dropped; what counts is whether it threw.
        std::string uri = "file://" + path.string();
        auto result = adoptGObject(jsc_context_evaluate_with_source_uri(
            m_engine->context.get(), text->data(), static_cast<gssize>(text->size()), uri.c_str(), 1));
        if (m_lastException)
            throw Failure(Failure::Code::script, std::string(name) + ": " + *m_lastException);
    }
}

namespace {

// A JavaScript string built from UTF-8 with its explicit length, so NUL bytes survive. Invalid
// sequences are replaced first: the engine would otherwise drop the whole text. The engine copies
// the bytes into its own string at once, so they are lent to it rather than copied.
GObjectPtr<JSCValue> makeString(JSCContext* context, std::string_view text)
{
    if (g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
        return adoptGObject(jsc_value_new_string_from_bytes(context, bytes.get()));
    }
    std::string repaired;
    {
        const char* cursor = text.data();
        const char* end = text.data() + text.size();
        while (cursor < end) {
            // The validator leaves stop at the first bad byte; the good part before it is kept and
            // one U+FFFD stands for the fault. For "a", E2, 82, "b" it stops at E2, the loop below
            // skips 82, and the result is "a", one mark, "b".
            const char* stop = nullptr;
            if (g_utf8_validate_len(cursor, static_cast<gsize>(end - cursor), &stop)) {
                repaired.append(cursor, end);
                break;
            }
            repaired.append(cursor, stop);
            repaired.append("\xEF\xBF\xBD");
            cursor = stop + 1;
            // Skip the continuation bytes of the broken sequence so one fault gives one mark.
            while (cursor < end && (static_cast<unsigned char>(*cursor) & 0xC0) == 0x80)
                ++cursor;
        }
    }
    GBytesPtr bytes(g_bytes_new_static(repaired.data(), repaired.size()));
    return adoptGObject(jsc_value_new_string_from_bytes(context, bytes.get()));
}

}

// lastException is the renderer's own field, taken by reference because the handler fills it while
// the engine runs. It is read after each step, since a getter can throw as well as the call. The
// arguments are borrowed: the caller keeps its references until this returns.
static GObjectPtr<JSCValue> callMember(JSCContext* context, const char* member, std::vector<JSCValue*> arguments,
    std::optional<std::string>& lastException)
{
    auto object = adoptGObject(jsc_context_get_value(context, "OstrelRender"));
    if (!object || !jsc_value_is_object(object.get())) {
        if (lastException)
            throw scriptFailure(*lastException);
        throw scriptFailure("OstrelRender is missing");
    }
    // Fetched first to tell a missing function from one that fails. The call below goes by name,
    // so that the script sees OstrelRender as its "this".
    auto function = property(object.get(), member);
    if (lastException)
        throw scriptFailure(*lastException);
    if (!function || !jsc_value_is_function(function.get()))
        throw scriptFailure("OstrelRender is missing");

    auto result = adoptGObject(jsc_value_object_invoke_methodv(
        object.get(), member, static_cast<guint>(arguments.size()), arguments.data()));
    if (lastException)
        throw scriptFailure(*lastException);
    return result;
}

// Collects the pieces of the other overload. If that throws, no partial HTML reaches the caller.
RenderOutput ScriptRenderer::render(std::string_view markdown, int lineOffset, RawHTML rawHTML, std::size_t pieceLength)
{
    std::string html;
    auto output = render(markdown, lineOffset, rawHTML, [&](std::string_view piece) { html.append(piece); }, pieceLength);
    output.html = std::move(html);
    return output;
}

// All checks that throw a Failure come before the first write, so a failed render leaves the sink
// untouched. The returned output carries headings and the mermaid count; its html is not filled in
// here.
RenderOutput ScriptRenderer::render(std::string_view markdown, int lineOffset, RawHTML rawHTML, const HTMLSink& write,
    std::size_t pieceLength)
{
    m_lastException.reset();
    JSCContext* context = m_engine->context.get();

    auto text = makeString(context, markdown);
    auto options = adoptGObject(jsc_value_new_object(context, nullptr, nullptr));
    auto offset = adoptGObject(jsc_value_new_number(context, lineOffset));
    // The engine takes a NUL-terminated string, which a string_view does not promise, hence the
    // copy.
    std::string raw(rawValue(rawHTML));
    auto rawValueString = adoptGObject(jsc_value_new_string(context, raw.c_str()));
    auto pieces = adoptGObject(jsc_value_new_number(context, double(std::min(pieceLength, largestLength))));
    jsc_value_object_set_property(options.get(), "lineOffset", offset.get());
    jsc_value_object_set_property(options.get(), "rawHtml", rawValueString.get());
    jsc_value_object_set_property(options.get(), "pieceLength", pieces.get());

    auto result = callMember(context, "render", { text.get(), options.get() }, m_lastException);
    if (!result || !jsc_value_is_object(result.get()))
        throw scriptFailure("render returned no HTML");
    auto html = property(result.get(), "html");
    if (m_lastException)
        throw scriptFailure(*m_lastException);
    if (!html || !jsc_value_is_string(html.get()))
        throw scriptFailure("render returned no HTML");

    RenderOutput output;
    auto headings = property(result.get(), "headings");
    if (headings && jsc_value_is_array(headings.get())) {
        int count = arrayLength(headings.get());
        std::vector<RenderedHeading> list;
        list.reserve(static_cast<size_t>(count));
        // The headings are taken whole or not at all: one element that is not an object discards
        // the list. Inside an element, a text or id that is not a string leaves that field at its
        // default, and a bad level or line reads as 0.
        bool allObjects = true;
        for (int index = 0; index < count && allObjects; ++index) {
            auto element = adoptGObject(jsc_value_object_get_property_at_index(headings.get(), static_cast<guint>(index)));
            if (!element || !jsc_value_is_object(element.get())) {
                allObjects = false;
                break;
            }
            RenderedHeading heading;
            heading.level = integerOf(property(element.get(), "level").get());
            auto headingText = property(element.get(), "text");
            if (headingText && jsc_value_is_string(headingText.get()))
                heading.text = stringOf(headingText.get());
            auto id = property(element.get(), "id");
            if (id && jsc_value_is_string(id.get()))
                heading.id = stringOf(id.get());
            heading.line = integerOf(property(element.get(), "line").get());
            list.push_back(std::move(heading));
        }
        if (allObjects)
            output.headings = std::move(list);
    }
    output.mermaidCount = integerOf(property(result.get(), "mermaidCount").get());
    // Getters on the result object could raise; a raise here is a failed call.
    if (m_lastException)
        throw scriptFailure(*m_lastException);

    // Piece by piece, so the page never exists whole in UTF-8 beside the engine's own copy.
    auto size = adoptGObject(jsc_value_new_number(context, outputPieceLength));
    JSCValue* cutArguments[] = { html.get(), size.get() };
    // Since no piece ends in the middle of a surrogate pair, each can be turned into UTF-8 by
    // itself.
    auto cut = adoptGObject(jsc_value_function_callv(m_engine->cutter.get(), 2, cutArguments));
    if (m_lastException || !cut || !jsc_value_is_array(cut.get()))
        throw scriptFailure(m_lastException.value_or("render returned no HTML"));
    int count = arrayLength(cut.get());
    for (int index = 0; index < count; ++index) {
        auto piece = adoptGObject(jsc_value_object_get_property_at_index(cut.get(), static_cast<guint>(index)));
        // The string is a temporary that ends with this statement, so a sink must copy what it
        // wants to keep.
        write(stringOf(piece.get()));
    }
    return output;
}

// Joins the runs of tokenRuns into one JSON array by cutting the brackets off each and putting
// commas between. Runs "[1,2]" and "[3]" give "[1,2,3]"; no runs give "[]".
std::string ScriptRenderer::tokens(std::string_view markdown, std::size_t pieceLength)
{
    std::string json = "[";
    tokenRuns(
        markdown,
        [&](std::string_view run) {
            // More than the opening bracket means that a run is already in. Empty runs are not
            // handed over, so no comma ends up without a neighbour.
            if (json.size() > 1)
                json += ',';
            json.append(run.substr(1, run.size() - 2));
        },
        pieceLength);
    json += ']';
    return json;
}

// Pulls runs from the object that tokenPieces returns: its next gives a JSON array as text, then
// null at the end. Runs are passed on as they arrive, so unlike render a failure midway throws
// after write has seen the earlier ones. A run's view is good only during the call to write.
void ScriptRenderer::tokenRuns(std::string_view markdown, const TokenSink& write, std::size_t pieceLength)
{
    m_lastException.reset();
    JSCContext* context = m_engine->context.get();
    auto text = makeString(context, markdown);
    // A length of 0 is raised to 1 before the script sees it.
    auto length = adoptGObject(jsc_value_new_number(context, double(std::min(std::max<std::size_t>(pieceLength, 1), largestLength))));
    auto pieces = callMember(context, "tokenPieces", { text.get(), length.get() }, m_lastException);
    // Our reference to the Markdown goes before the loop, so that it does not keep the engine's
    // copy alive through all the pieces.
    text.reset();
    if (!pieces || !jsc_value_is_object(pieces.get()))
        throw scriptFailure("tokens returned no JSON");

    while (true) {
        auto piece = adoptGObject(jsc_value_object_invoke_methodv(pieces.get(), "next", 0, nullptr));
        if (m_lastException)
            throw scriptFailure(*m_lastException);
        // Only null means the end. Undefined or any other non-string is a failure, so a broken
        // script is not taken for a short document.
        if (piece && jsc_value_is_null(piece.get()))
            break;
        if (!piece || !jsc_value_is_string(piece.get()))
            throw scriptFailure("tokens returned no JSON");
        // Read where the engine put its UTF-8, not copied again into a string of our own.
        GBytesPtr bytes(jsc_value_to_string_as_bytes(piece.get()));
        // Released before write runs; the bytes are all that is needed from here on.
        piece.reset();
        gsize size = 0;
        const auto* data = bytes ? static_cast<const char*>(g_bytes_get_data(bytes.get(), &size)) : nullptr;
        const std::string_view run(data ? data : "", data ? size : 0);
        // Checking both brackets is what lets tokens cut one character off each end. "[]" passes
        // the check but is not written.
        if (run.size() < 2 || run.front() != '[' || run.back() != ']')
            throw scriptFailure("tokens returned no JSON");
        if (run.size() > 2)
            write(run);
    }
}

// Elements that are not strings are left out, so the result can be shorter than the script's list.
std::vector<std::string> ScriptRenderer::links(std::string_view markdown)
{
    m_lastException.reset();
    JSCContext* context = m_engine->context.get();
    auto text = makeString(context, markdown);
    auto result = callMember(context, "links", { text.get() }, m_lastException);
    if (!result || !jsc_value_is_array(result.get()))
        throw scriptFailure("links returned no list");
    std::vector<std::string> targets;
    int count = arrayLength(result.get());
    for (int index = 0; index < count; ++index) {
        auto element = adoptGObject(jsc_value_object_get_property_at_index(result.get(), static_cast<guint>(index)));
        if (element && jsc_value_is_string(element.get()))
            targets.push_back(stringOf(element.get()));
    }
    // Catches a getter that threw during the loop; the partial list is then dropped.
    if (m_lastException)
        throw scriptFailure(*m_lastException);
    return targets;
}

// This is the spelling render passes to the script as rawHtml. rawHTMLFromRawValue reads it back,
// matching exactly and giving nullopt for any other text.
std::string_view rawValue(ScriptRenderer::RawHTML rawHTML)
{
    return rawHTML == ScriptRenderer::RawHTML::allow ? "allow" : "escape";
}

std::optional<ScriptRenderer::RawHTML> rawHTMLFromRawValue(std::string_view raw)
{
    if (raw == "allow")
        return ScriptRenderer::RawHTML::allow;
    if (raw == "escape")
        return ScriptRenderer::RawHTML::escape;
    return std::nullopt;
}

}
