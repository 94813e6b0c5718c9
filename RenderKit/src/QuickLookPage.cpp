/*
 * Builds a complete HTML page from Markdown text and hands it piece by piece to a sink. The write
 * method splits off the front matter, starts the render, and sends head, styles and front matter
 * table just before the first body piece. The html method takes the same path and gathers the
 * pieces into one string. The stylesheet is composed once from the reader's own sheets and shared
 * by later pages.
 */
#include <RenderKit/QuickLookPage.h>

#include <RenderKit/FrontMatter.h>
#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>

#include <functional>
#include <optional>
#include <vector>

namespace ostrel {

namespace {

// Returns what stands between the braces of the first dark rule, so a rule body of "{ --a: 1; }"
// gives " --a: 1; ". The first closing brace ends it, so the rule must hold no nested block.
std::optional<std::string> darkBlock(const std::string& css)
{
    static constexpr std::string_view selector = ":root[data-theme=\"dark\"]";
    auto at = css.find(selector);
    if (at == std::string::npos)
        return std::nullopt;
    auto open = css.find('{', at + selector.size());
    if (open == std::string::npos)
        return std::nullopt;
    auto close = css.find('}', open + 1);
    if (close == std::string::npos)
        return std::nullopt;
    return css.substr(open + 1, close - open - 1);
}

}

std::string QuickLookPage::composeStylesheet(const std::optional<std::filesystem::path>& webRoot)
{
    if (!webRoot)
        return {};
    auto texts = RenderResources::readerStyleSheets(*webRoot);
    std::vector<std::string> darkBlocks;
    for (const auto& text : texts) {
        if (auto block = darkBlock(text))
            darkBlocks.push_back(*block);
    }
    auto join = [](const std::vector<std::string>& parts) {
        std::string joined;
        for (size_t index = 0; index < parts.size(); ++index) {
            if (index)
                joined += '\n';
            joined += parts[index];
        }
        return joined;
    };
    // The page's html element has no data-theme attribute, so the dark declarations are repeated
    // on :root under a media query. They come last to win over earlier plain :root rules of equal
    // specificity.
    return join(texts) + "\n.mermaid-block { text-align: left; }\n" + "@media (prefers-color-scheme: dark) {\n:root {\n"
        + join(darkBlocks) + "\n}\n}\n";
}

namespace {

std::string frontMatterTable(const std::vector<FrontMatter::Entry>& entries)
{
    if (entries.empty())
        return {};
    std::string table = "<table class=\"front-matter\"><tbody>";
    for (const auto& entry : entries) {
        table += "<tr><th scope=\"row\">";
        table += QuickLookPage::escaped(entry.key);
        table += "</th><td>";
        if (const auto* text = entry.value.asText()) {
            table += QuickLookPage::escaped(*text);
        } else if (const auto* items = entry.value.asList()) {
            table += "<ul>";
            for (const auto& item : *items)
                table += "<li>" + QuickLookPage::escaped(item) + "</li>";
            table += "</ul>";
        }
        // A value that is neither text nor list leaves its cell empty, but the key's row stays.
        table += "</td></tr>";
    }
    table += "</tbody></table>";
    return table;
}

}

std::string QuickLookPage::escaped(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char character : text) {
        switch (character) {
        // Each input character is looked at once, so the ampersand of an added entity is not
        // escaped again: a<b becomes a&lt;b. Single quotes pass unchanged, so an attribute holding
        // the result needs double quotes.
        case '&': result += "&amp;"; break;
        case '<': result += "&lt;"; break;
        case '>': result += "&gt;"; break;
        case '"': result += "&quot;"; break;
        default: result += character;
        }
    }
    return result;
}

const std::string& QuickLookPage::stylesheet()
{
    // Composed on the first call and kept until the process ends, even when there was no web root
    // and the text is empty.
    static const std::string shared = composeStylesheet(RenderResources::webRoot());
    return shared;
}

std::string QuickLookPage::html(std::string_view markdown, std::string_view title, ScriptRenderer& renderer)
{
    std::string page;
    write(markdown, title, renderer, [&](std::string_view piece) { page.append(piece); });
    return page;
}

void QuickLookPage::write(std::string_view markdown, std::string_view title, ScriptRenderer& renderer,
    const std::function<void(std::string_view)>& sink)
{
    auto split = FrontMatter::split(markdown);
    // The renderer gets the body without its front matter, so the lines taken off go along as an
    // offset: 4 for a front matter of 4 lines.
    int lineOffset = split.frontMatter ? split.frontMatter->lineCount : 0;

    // The head goes out once the body has rendered, so a failed render writes nothing.
    bool started = false;
    auto start = [&] {
        if (started)
            return;
        started = true;
        std::string head = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"";
        // Only inline styles and data: images may load; scripts and network requests are refused.
        head += "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none'; form-action 'none'";
        head += "\">\n<meta name=\"color-scheme\" content=\"light dark\">\n<title>";
        head += escaped(title);
        head += "</title>\n<style>";
        sink(head);
        sink(stylesheet());
        std::string open = "</style>\n</head>\n<body>\n<main class=\"reading-column\">";
        if (split.frontMatter)
            open += frontMatterTable(split.frontMatter->entries);
        sink(open);
    };
    renderer.render(split.body, lineOffset, ScriptRenderer::RawHTML::escape, [&](std::string_view piece) {
        start();
        sink(piece);
    });
    // A body that yields no piece still needs its head; after a first piece this call does
    // nothing.
    start();
    sink("</main>\n</body>\n</html>");
}

}
