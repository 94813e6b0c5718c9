#pragma once

#include <RenderKit/RenderOutput.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Renders markdown without a web view: one JavaScriptCore context holding markdown-it,
// highlight.js and our "ostrel-render.js", loaded once when the renderer is made.
// A renderer is used by one thread at a time; separate renderers may run in parallel.
class ScriptRenderer {
public:
    // How HTML written in the markdown is treated.
    enum class RawHTML { allow, escape };

    // The one error of rendering: a resource that cannot be found or read (the text names it), or
    // scripts that misbehaved (the text is the message).
    class Failure : public std::exception {
    public:
        enum class Code { missingResource, script };

        Failure(Code code, std::string text);

        Code code() const { return m_code; }
        const std::string& text() const { return m_text; }
        const char* what() const noexcept override { return m_message.c_str(); }

        friend bool operator==(const Failure& a, const Failure& b) { return a.m_code == b.m_code && a.m_text == b.m_text; }

    private:
        Code m_code;
        std::string m_text;
        std::string m_message;
    };

    // Loads the scripts from RenderResources::webRoot(). Throws Failure: missingResource "Web" when
    // there is no web root, missingResource with the script's name when a script cannot be read,
    // script "<name>: <exception>" when evaluating one raises.
    ScriptRenderer();
    ~ScriptRenderer();
    ScriptRenderer(const ScriptRenderer&) = delete;
    ScriptRenderer& operator=(const ScriptRenderer&) = delete;

    // Markdown (UTF-8, may hold NUL) to an HTML fragment. `lineOffset` is added to reported lines.
    // Throws Failure (script): "OstrelRender is missing", the exception text, or
    // "render returned no HTML".
    // A long text is parsed and rendered a piece of about `pieceLength` UTF-16 code units at a
    // time where a piece boundary cannot change the output, as for tokens below: the engine
    // renders a multi-megabyte text in pieces in a fraction of the time it takes over it whole,
    // and holds one piece's tokens at a time. A length of 0 renders the text in one pass.
    static constexpr std::size_t renderPieceLength = 1 << 13;
    RenderOutput render(std::string_view markdown, int lineOffset, RawHTML rawHTML, std::size_t pieceLength = renderPieceLength);
    // Receives the HTML in pieces of whole UTF-8 characters.
    using HTMLSink = std::function<void(std::string_view piece)>;
    // As render, but hands the HTML to `write` in pieces, only after the script has rendered and
    // its headings are read, and leaves the output's html empty: the concatenated pieces are the
    // html that render gives. Throws what render throws, and what `write` throws.
    RenderOutput render(std::string_view markdown, int lineOffset, RawHTML rawHTML, const HTMLSink& write,
        std::size_t pieceLength = renderPieceLength);
    // The renderer token JSON, as UTF-8 bytes, not validated here. Throws Failure (script):
    // "OstrelRender is missing", the exception text, or "tokens returned no JSON".
    // A long text is parsed a piece of about `pieceLength` UTF-16 code units at a time where a
    // piece boundary cannot change the tokens: the engine then holds one piece's tokens rather
    // than millions, which makes the parse several times faster and its heap small. Pieces of a
    // few kilobytes stay in the processor's caches: 8 KiB lists 5 MB about 5% faster than 64 KiB.
    static constexpr std::size_t tokenPieceLength = 1 << 13;
    std::string tokens(std::string_view markdown, std::size_t pieceLength = tokenPieceLength);
    // Receives one run of tokens: a JSON array of whole top-level blocks, never empty.
    using TokenSink = std::function<void(std::string_view run)>;
    // As tokens, but hands the runs to `write` one at a time, as each piece is parsed: the runs
    // joined into one array are the JSON that tokens gives. Throws what tokens throws, and what
    // `write` throws.
    void tokenRuns(std::string_view markdown, const TokenSink& write, std::size_t pieceLength = tokenPieceLength);
    // Link targets in document order; non-string elements are skipped. Throws Failure (script):
    // "OstrelRender is missing", the exception text, or "links returned no list".
    std::vector<std::string> links(std::string_view markdown);

    // The text of the last exception raised by script code; cleared before every operation.
    const std::optional<std::string>& lastException() const { return m_lastException; }

    // For a program that renders once and ends: the engine collects garbage from a small heap on
    // instead of letting its heap grow with the machine's memory first, which lowers the peak for
    // a little more collecting. Call before the first renderer of the process is made; false when
    // the engine refused the setting.
    static bool preferSmallHeap();
    // For the application: the engine keeps its optimizing compiler but not the top tier above it,
    // whose compiles of the parser's large functions cost more than they save even over a
    // multi-megabyte document. Call before the first renderer of the process is made; false when
    // the engine refused the setting.
    static bool skipTopTierCompiler();

    // While one lives, the engine's allocator keeps the pages it frees for its next allocations
    // instead of handing them back to the system and faulting them in again: for one long burst
    // of script work, such as listing a whole document's tokens. Holds may nest and overlap
    // across threads; the pages are handed back as usual once the last one ends. Does nothing
    // where the engine's allocator offers no such pause.
    class MemoryKept {
    public:
        MemoryKept();
        ~MemoryKept();
        MemoryKept(const MemoryKept&) = delete;
        MemoryKept& operator=(const MemoryKept&) = delete;
    };

    // For tests: a renderer over another web root.
    explicit ScriptRenderer(const std::optional<std::string>& webRoot);

private:
    struct Engine;

    void load(const std::string& webRoot);

    std::unique_ptr<Engine> m_engine;
    std::optional<std::string> m_lastException;
};

std::string_view rawValue(ScriptRenderer::RawHTML);
std::optional<ScriptRenderer::RawHTML> rawHTMLFromRawValue(std::string_view);

}
