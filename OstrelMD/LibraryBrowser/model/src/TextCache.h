#pragma once

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace ostrel {

// Collation keys and case-folded forms of the texts a list shows, kept between evaluations so
// that re-sorting and searching thousands of rows costs lookups, not ICU work. The order and the
// matching are those of localizedStandardCompare and localizedCaseInsensitiveContains.
class TextCache {
public:
    TextCache();
    ~TextCache();

    // A byte string whose order (unsigned, as std::string compares) is the file-browser order.
    const std::string& sortKey(std::string_view text);

    // A needle prepared once for many haystacks; an empty needle is never found.
    class Needle {
    public:
        bool empty() const { return m_folded.isEmpty(); }

    private:
        friend class TextCache;
        icu::UnicodeString m_folded;
    };
    Needle needle(std::string_view text) const;
    bool contains(std::string_view haystack, const Needle& needle);

private:
    std::unique_ptr<icu::BreakIterator> m_characters;
    std::unordered_map<std::string, std::string> m_keys;
    std::unordered_map<std::string, icu::UnicodeString> m_folded;
};

// The query with spaces, tabs and other space separators removed from both ends; line breaks stay.
std::string trimmedQuery(std::string_view query);

}
