#include <Projects/IconCatalogue.h>

#include <Projects/IconSymbols.h>

#include "IconCatalogueData.h"

#include <PlatformKit/Text.h>

#include <glib.h>

namespace ostrel {

IconEntry::IconEntry(std::string symbol, std::string_view keywords)
    : symbol(std::move(symbol))
{
    std::size_t start = 0;
    while (start <= keywords.size()) {
        auto space = keywords.find(' ', start);
        if (space == std::string_view::npos)
            space = keywords.size();
        if (space > start)
            this->keywords.emplace_back(keywords.substr(start, space - start));
        start = space + 1;
    }
}

namespace IconCatalogue {

namespace {

// Lower-cases code point by code point, the same in every locale.
std::string lowered(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    const char* position = text.data();
    const char* end = text.data() + text.size();
    while (position < end) {
        gunichar character = g_utf8_get_char_validated(position, end - position);
        if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
            // Not UTF-8: keep the byte as it is.
            result += *position++;
            continue;
        }
        char buffer[6];
        result.append(buffer, g_unichar_to_utf8(g_unichar_tolower(character), buffer));
        position = g_utf8_next_char(position);
    }
    return result;
}

bool isAlphanumeric(gunichar character)
{
    switch (g_unichar_type(character)) {
    case G_UNICODE_LOWERCASE_LETTER:
    case G_UNICODE_MODIFIER_LETTER:
    case G_UNICODE_OTHER_LETTER:
    case G_UNICODE_TITLECASE_LETTER:
    case G_UNICODE_UPPERCASE_LETTER:
    case G_UNICODE_SPACING_MARK:
    case G_UNICODE_ENCLOSING_MARK:
    case G_UNICODE_NON_SPACING_MARK:
    case G_UNICODE_DECIMAL_NUMBER:
    case G_UNICODE_LETTER_NUMBER:
    case G_UNICODE_OTHER_NUMBER:
        return true;
    default:
        return false;
    }
}

// The words of a lower-cased name, split at everything that is not a letter, mark or number.
std::vector<std::string> words(const std::string& text)
{
    std::vector<std::string> result;
    std::string word;
    const char* position = text.c_str();
    const char* end = position + text.size();
    while (position < end) {
        gunichar character = g_utf8_get_char_validated(position, end - position);
        if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
            ++position;
            if (!word.empty())
                result.push_back(std::move(word));
            word.clear();
            continue;
        }
        const char* next = g_utf8_next_char(position);
        if (isAlphanumeric(character)) {
            word.append(position, next);
        } else if (!word.empty()) {
            result.push_back(std::move(word));
            word.clear();
        }
        position = next;
    }
    if (!word.empty())
        result.push_back(std::move(word));
    return result;
}

bool endsWith(const std::string& text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

std::string trimmedOfSpacesAndTabs(const std::string& text)
{
    auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool matches(const IconEntry& entry, const std::string& loweredTitle, const std::string& text)
{
    if (entry.symbol.find(text) != std::string::npos)
        return true;
    for (const auto& keyword : entry.keywords) {
        if (startsWith(keyword, text))
            return true;
    }
    return startsWith(loweredTitle, text);
}

}

const std::vector<IconGroup>& groups()
{
    static const std::vector<IconGroup> catalogue = [] {
        std::vector<IconGroup> built;
        for (const auto& raw : iconcatalogue::rawGroups()) {
            IconGroup group { std::string(raw.title), {} };
            for (const auto& entry : raw.entries)
                group.entries.emplace_back(std::string(entry.symbol), entry.keywords);
            built.push_back(std::move(group));
        }
        return built;
    }();
    return catalogue;
}

const std::unordered_map<std::string, std::string>& keywordIndex()
{
    static const std::unordered_map<std::string, std::string> index = [] {
        std::unordered_map<std::string, std::string> built;
        for (const auto& group : groups()) {
            for (const auto& entry : group.entries) {
                for (const auto& keyword : entry.keywords)
                    built.emplace(keyword, entry.symbol);
            }
        }
        return built;
    }();
    return index;
}

bool symbolExists(const std::string& symbol)
{
    static std::unordered_map<std::string, bool> cache;
    if (auto found = cache.find(symbol); found != cache.end())
        return found->second;
    bool exists = !symbol.empty() && IconSymbols::image(symbol).has_value();
    cache.emplace(symbol, exists);
    return exists;
}

std::vector<std::string> singularForms(const std::string& word)
{
    std::vector<std::string> forms { word };
    std::size_t length = graphemeCount(word);
    if (endsWith(word, "ies") && length >= 5)
        forms.push_back(word.substr(0, word.size() - 3) + "y");
    if (endsWith(word, "es") && length >= 4)
        forms.push_back(word.substr(0, word.size() - 2));
    if (endsWith(word, "s") && length >= 4)
        forms.push_back(word.substr(0, word.size() - 1));
    return forms;
}

std::optional<std::string> suggestion(const std::string& name)
{
    return suggestion(name, [](const std::string& symbol) { return symbolExists(symbol); });
}

std::optional<std::string> suggestion(const std::string& name, const std::function<bool(const std::string&)>& exists)
{
    auto split = words(lowered(name));
    if (split.empty())
        return std::nullopt;
    std::vector<std::string> candidates;
    candidates.reserve(split.size() + 1);
    std::string together;
    for (const auto& word : split)
        together += word;
    candidates.push_back(std::move(together));
    candidates.insert(candidates.end(), split.begin(), split.end());

    const auto& index = keywordIndex();
    for (const auto& candidate : candidates) {
        for (const auto& form : singularForms(candidate)) {
            auto found = index.find(form);
            if (found != index.end() && exists(found->second))
                return found->second;
        }
    }
    return std::nullopt;
}

std::vector<IconGroup> search(const std::string& text)
{
    std::string needle = trimmedOfSpacesAndTabs(lowered(text));
    if (needle.empty())
        return groups();
    std::vector<IconGroup> result;
    for (const auto& group : groups()) {
        std::string title = lowered(group.title);
        IconGroup kept { group.title, {} };
        for (const auto& entry : group.entries) {
            if (matches(entry, title, needle))
                kept.entries.push_back(entry);
        }
        if (!kept.entries.empty())
            result.push_back(std::move(kept));
    }
    return result;
}

std::string displaySymbol(const std::optional<std::string>& icon, const std::string& name, const std::string& fallback)
{
    if (icon && symbolExists(*icon))
        return *icon;
    if (auto suggested = suggestion(name))
        return *suggested;
    return fallback;
}

const IconEntry* entry(const std::string& symbol)
{
    for (const auto& group : groups()) {
        for (const auto& candidate : group.entries) {
            if (candidate.symbol == symbol)
                return &candidate;
        }
    }
    return nullptr;
}

}

}
