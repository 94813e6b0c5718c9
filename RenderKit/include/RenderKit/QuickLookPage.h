#pragma once

#include <filesystem>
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

    // The combined style sheet, built once per process from "reader.css" and "highlight.css".
    static const std::string& stylesheet();
    // The style sheet combined from the given web root (empty without one).
    static std::string composeStylesheet(const std::optional<std::filesystem::path>& webRoot);

    // "&", "<", ">" and the double quote as entities, in that order.
    static std::string escaped(std::string_view text);
};

}
