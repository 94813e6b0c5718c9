#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

class ScriptRenderer;

// The standalone, inert preview page of a markdown text: its style sheet inline (light and dark
// by a media rule), the front matter as a table built from escaped text, the body rendered with
// raw HTML escaped, and a content security policy that runs no script.
class QuickLookPage {
public:
    // Throws ScriptRenderer::Failure when rendering fails; no page is built then.
    static std::string html(std::string_view markdown, std::string_view title, ScriptRenderer& renderer);
    // The same page handed to `sink` in pieces as it is made, so that it need not be held whole.
    // Nothing reaches the sink before the body has rendered; throws as html does, and what the
    // sink throws.
    static void write(std::string_view markdown, std::string_view title, ScriptRenderer& renderer,
        const std::function<void(std::string_view)>& sink);

    // The combined style sheet, built once per process from "reader.css" and "highlight.css".
    static const std::string& stylesheet();
    // The style sheet combined from the given web root (empty without one).
    static std::string composeStylesheet(const std::optional<std::filesystem::path>& webRoot);

    // "&", "<", ">" and the double quote as entities, in that order.
    static std::string escaped(std::string_view text);
};

}
