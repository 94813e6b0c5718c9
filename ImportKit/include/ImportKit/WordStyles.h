#pragma once

#include <ImportKit/XML.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

// The optional run formatting that styles and run properties lend a run; unset fields leave
// the decision to a less specific format.
struct RunFormat {
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> strike;
    std::optional<bool> monospace;
    std::optional<bool> hidden;
    std::optional<std::string> vertAlign;

    RunFormat() = default;
    // From a run-properties element ("rPr"); null gives the all-unset format.
    explicit RunFormat(const XML::Element* properties);
    static std::optional<bool> toggle(std::string_view local, const XML::Element& properties);
    // This format overlaid by `other`: every field `other` sets wins.
    RunFormat merged(const RunFormat& other) const;
    bool operator==(const RunFormat&) const = default;
};

// What a paragraph style makes of its paragraphs.
struct ParagraphRole {
    enum class Kind { heading, title, quote, code, tableOfContents };
    Kind kind;
    int level = 0; // headings only, 1 to 9
    bool operator==(const ParagraphRole&) const = default;
};

// The styles part of one document.
class WordStyles {
public:
    struct Numbering {
        std::string id;
        std::int64_t level = 0;
        bool operator==(const Numbering&) const = default;
    };
    struct Style {
        std::string id;
        std::string type;
        std::string name;
        std::optional<std::string> basedOn;
        std::optional<std::int64_t> outlineLevel;
        std::optional<Numbering> numbering;
        RunFormat run;
        bool isDefault = false;
    };

    WordStyles() = default;
    // From the root of the styles part; null gives empty styles.
    explicit WordStyles(const XML::Element* root);

    std::unordered_map<std::string, Style> styles;
    std::optional<std::string> defaultParagraph;

    // The style and its basedOn ancestors, nearest first, at most 32, stopping at a cycle.
    std::vector<const Style*> chain(const std::optional<std::string>& id) const;
    // The same, falling back to the default paragraph style.
    std::vector<const Style*> paragraphChain(const std::optional<std::string>& id) const;
    std::optional<ParagraphRole> role(const std::optional<std::string>& styleId, std::optional<std::int64_t> outlineLevel) const;
    static std::optional<int> headingLevelFromName(std::string_view lowercasedName);
    static std::optional<int> headingLevelFromStyleId(std::string_view styleId);
    RunFormat runFormat(const std::optional<std::string>& paragraphStyle, const std::optional<std::string>& characterStyle,
        bool includeParagraph) const;
};

// The numbering part of one document.
class WordNumbering {
public:
    struct Level {
        std::string format = "decimal";
        std::int64_t start = 0;
        std::optional<std::int64_t> indent;
        bool operator==(const Level&) const = default;
    };
    using Levels = std::map<std::int64_t, Level>;
    struct Instance {
        std::string abstract;
        Levels levels;
        std::map<std::int64_t, std::int64_t> starts;
    };

    WordNumbering() = default;
    // From the root of the numbering part; null gives empty tables.
    WordNumbering(const XML::Element* root, WordStyles styles);

    std::unordered_map<std::string, Levels> abstracts;
    std::unordered_map<std::string, std::string> links;
    std::unordered_map<std::string, std::string> definesStyle;
    std::unordered_map<std::string, Instance> instances;
    WordStyles styles;

    static Levels parseLevel(const XML::Element& level);
    static Levels parseLevels(const XML::Element& element);
    std::optional<Levels> abstractLevels(const std::string& abstractId, int depth) const;
    std::optional<Level> level(const std::string& numId, std::int64_t ilvl) const;
};

}
