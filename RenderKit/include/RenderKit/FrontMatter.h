#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel {

// The metadata block between two delimiter lines at the head of a markdown text, read with a
// small line-based reader for the common subset (texts, flow lists, block lists, multi-line text).
struct FrontMatter {
    struct Value {
        // A single value, or several lines joined with line feeds; may be empty.
        struct Text {
            std::string text;
            friend bool operator==(const Text&, const Text&) = default;
        };
        struct List {
            std::vector<std::string> items;
            friend bool operator==(const List&, const List&) = default;
        };
        std::variant<Text, List> value;

        static Value text(std::string text) { return { Text { std::move(text) } }; }
        static Value list(std::vector<std::string> items) { return { List { std::move(items) } }; }
        const std::string* asText() const { return std::get_if<Text>(&value) ? &std::get<Text>(value).text : nullptr; }
        const std::vector<std::string>* asList() const
        {
            return std::get_if<List>(&value) ? &std::get<List>(value).items : nullptr;
        }

        friend bool operator==(const Value&, const Value&) = default;
    };

    struct Entry {
        std::string key;
        Value value;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct Split;

    // Entries in line order; a repeated key gives repeated entries.
    std::vector<Entry> entries;
    // Lines of the block, both delimiters included: also the index of the first body line.
    int lineCount = 0;

    // Splits off the front matter. Without one, the result holds none and the text unchanged.
    static Split split(std::string_view markdown);
    // Where the body `split` gives starts in the text (it is always the text's end): 0 without
    // front matter.
    static std::size_t bodyStart(std::string_view markdown);

    friend bool operator==(const FrontMatter&, const FrontMatter&) = default;
};

struct FrontMatter::Split {
    std::optional<FrontMatter> frontMatter;
    std::string body;
};

}
