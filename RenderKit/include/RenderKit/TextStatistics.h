#pragma once

#include <string_view>

namespace ostrel {

// Words, user-perceived characters and paragraphs of a markdown text as a reader sees them:
// front matter and most markdown syntax left out.
struct TextStatistics {
    static constexpr int wordsPerMinute = 238;

    int words = 0;
    int characters = 0;
    int paragraphs = 0;

    TextStatistics() = default;
    TextStatistics(int words, int characters, int paragraphs)
        : words(words), characters(characters), paragraphs(paragraphs)
    {
    }
    // Counts a markdown text. Pure; callable from any thread.
    explicit TextStatistics(std::string_view markdown);

    // 0 for no words, otherwise words / 238 rounded up.
    int readingMinutes() const { return words == 0 ? 0 : (words + wordsPerMinute - 1) / wordsPerMinute; }

    friend bool operator==(const TextStatistics&, const TextStatistics&) = default;
};

}
