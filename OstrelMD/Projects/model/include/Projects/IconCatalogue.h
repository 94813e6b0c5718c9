#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel {

// One symbol of the catalogue with the lower-case words that describe it.
struct IconEntry {
    std::string symbol;
    std::vector<std::string> keywords;

    IconEntry() = default;
    // `keywords` is one string of words separated by spaces; empty pieces are dropped.
    IconEntry(std::string symbol, std::string_view keywords);

    friend bool operator==(const IconEntry&, const IconEntry&) = default;
};

struct IconGroup {
    std::string title;
    std::vector<IconEntry> entries;

    friend bool operator==(const IconGroup&, const IconGroup&) = default;
};

// The built-in symbol catalogue behind the icon picker and the name suggestions of projects and
// labels. Built once from constant data; main thread only.
namespace IconCatalogue {

// The 13 groups with their 196 entries, in the order the picker shows them.
const std::vector<IconGroup>& groups();

// Keyword to symbol; the first entry in catalogue order that lists a keyword owns it.
const std::unordered_map<std::string, std::string>& keywordIndex();

// Whether the application ships an image for the symbol name; answers are cached for the life
// of the process. An empty name never exists.
bool symbolExists(const std::string& symbol);

// The word followed by its candidate singular forms ("boxes": "boxes", "box", "boxe").
std::vector<std::string> singularForms(const std::string& word);

// The symbol suggested for a project or label name; none when nothing fits.
std::optional<std::string> suggestion(const std::string& name);
// The same with another existence test (for callers that check a different set of images).
std::optional<std::string> suggestion(const std::string& name, const std::function<bool(const std::string&)>& exists);

// The catalogue narrowed to a search text; the whole catalogue for an empty (trimmed) text.
std::vector<IconGroup> search(const std::string& text);

// The symbol to draw: the stored icon when it exists, else the name's suggestion, else the
// fallback ("rectangle.stack" for a project, "tag" for a label).
std::string displaySymbol(const std::optional<std::string>& icon, const std::string& name, const std::string& fallback);

// The entry of a symbol; none when the catalogue does not hold it.
const IconEntry* entry(const std::string& symbol);

}

}
