#pragma once

#include <RenderKit/ReaderAnchor.h>
#include <RenderKit/ReaderDocument.h>
#include <RenderKit/RenderedHeading.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel {

// A find result in a page: the number of matches and the current one (-1 for none).
struct FindResult {
    int count = 0;
    int index = -1;
    static FindResult none() { return {}; }
    friend bool operator==(const FindResult&, const FindResult&) = default;
};

// A message posted by the reader page's bridge script, decoded. The page is untrusted: anything
// that does not match one of these shapes exactly is dropped.
struct BridgeMessage {
    struct Ready {
        friend bool operator==(const Ready&, const Ready&) = default;
    };
    struct Rendered {
        int sequence = 0;
        friend bool operator==(const Rendered&, const Rendered&) = default;
    };
    // The start of a presentation is on screen; the rest of a long document may still be coming.
    struct FirstScreen {
        int sequence = 0;
        friend bool operator==(const FirstScreen&, const FirstScreen&) = default;
    };
    struct Escape {
        friend bool operator==(const Escape&, const Escape&) = default;
    };
    struct Chrome {
        bool hidden = false;
        friend bool operator==(const Chrome&, const Chrome&) = default;
    };
    struct Link {
        std::string href;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Anchor {
        ReaderAnchor anchor;
        friend bool operator==(const Anchor&, const Anchor&) = default;
    };
    struct DiagramsSettled {
        int sequence = 0;
        int count = 0;
        double milliseconds = 0;
        friend bool operator==(const DiagramsSettled&, const DiagramsSettled&) = default;
    };
    using Value = std::variant<Ready, Rendered, Escape, Chrome, Link, Anchor, DiagramsSettled, FirstScreen>;

    static constexpr std::size_t maximumBytes = 2048;

    // Decodes one message body; empty when it is too long, not JSON, or not a known shape.
    static std::optional<Value> decode(std::string_view body);
};

// The values that pass between the reader controller and the `OstrelReader` page object.
struct ReaderPageProtocol {
    // {"line": integer >= 0, "offset": finite number} with the offset clamped to 0...1.
    static std::optional<ReaderAnchor> anchorFrom(const nlohmann::json& value);
    // {"level", "text", "id", "line"} with integer level and line; anything else is empty.
    static std::optional<RenderedHeading> headingFrom(const nlohmann::json& value);
    // The "headings" of an update result, a list or the JSON text of one; malformed entries are
    // skipped.
    static std::vector<RenderedHeading> headingsFrom(const nlohmann::json& result);
    // What an update result says of its outline: `kept` when "outlineKept" is true (the page
    // holds the outline the controller named as the one it has), `asText` when the headings came
    // as one JSON text (the only kind the page can later say it kept), and the headings.
    struct UpdateOutline {
        bool kept = false;
        bool asText = false;
        std::vector<RenderedHeading> headings;
    };
    static UpdateOutline outlineFrom(const nlohmann::json& result);
    // Whether an update result says the render was cut short for a newer document.
    static bool isCutShort(const nlohmann::json& result);
    // {"count": integer, "index": integer}, otherwise none.
    static FindResult findResultFrom(const nlohmann::json& value);
    // The integer a page call returned, or 0.
    static int integerFrom(const nlohmann::json& value);
    // The update input: markdown after the front matter, sequence, image generation and, when
    // there is front matter, its line count and entries.
    static nlohmann::json updateInput(std::string_view markdown, int sequence, int imageGeneration);
    // How one version's body (the text after its front matter) becomes the next, counted as the
    // page counts text, in UTF-16 units: what stays at its start and at its end, and the new
    // text between.
    struct BodyEdit {
        std::size_t keep = 0;
        std::size_t keepEnd = 0;
        std::string text;
        friend bool operator==(const BodyEdit&, const BodyEdit&) = default;
    };
    // None when the front matter changed or either text is not valid UTF-8.
    static std::optional<BodyEdit> bodyEdit(std::string_view oldMarkdown, std::string_view newMarkdown);
    // The update input of `markdown` sent as `edit` of the body the page showed at `base`: what
    // updateInput holds, with {"base", "keep", "keepEnd", "text"} as "edit" in place of the body.
    static nlohmann::json editInput(std::string_view markdown, const BodyEdit& edit, int base, int sequence, int imageGeneration);
    // A body this long crosses to the page in slices of at most this many bytes, each its own
    // page call, before the update that names how many there were: sent whole, it was copied
    // five times over in this process on its way (written out, converted, serialised).
    static constexpr std::size_t textSlice = 1024 * 1024;
    // The [offset, length) of each slice of the body of `markdown` (the text after its front
    // matter), in order, covering it exactly and cutting no character; at most `sliceBytes` each,
    // unless one character is longer. None when the body is shorter than `sliceBytes`.
    static std::vector<std::pair<std::size_t, std::size_t>> bodySlices(std::string_view markdown, std::size_t sliceBytes = textSlice);
    // The page call that takes one slice ("text") of the render `sequence`; a slice of a newer
    // render drops the slices kept of an older one.
    static constexpr const char* sliceBody
        = "const kept = window.__ostrelSlices;\n"
          "if (!kept || kept.sequence !== sequence) window.__ostrelSlices = { sequence: sequence, parts: [text] };\n"
          "else kept.parts.push(text);\n"
          "return window.__ostrelSlices.parts.length;";
    // The update input of `markdown` whose body went as `slices` slices: what updateInput holds,
    // with "markdownSlices" in place of the body.
    static nlohmann::json slicedInput(std::string_view markdown, std::size_t slices, int sequence, int imageGeneration);
    // Whether an update result says the page no longer holds the body an edit was made from.
    static bool needsText(const nlohmann::json& result);
    // Half-open line ranges as [lower, upper] pairs.
    static nlohmann::json changeRanges(const std::vector<std::pair<int, int>>& ranges);
};

}
