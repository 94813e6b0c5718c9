#include "UnicodePrivate.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <stdexcept>

namespace ostrel::importText {

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPointer = std::unique_ptr<UText, UTextCloser>;

UTextPointer openUTF8(std::string_view text)
{
    UErrorCode status = U_ZERO_ERROR;
    UTextPointer result(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
    if (U_FAILURE(status))
        return nullptr;
    return result;
}

// Plain ASCII without a carriage return: every byte is one character.
bool isSimpleASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

}

std::vector<std::string_view> characters(std::string_view text)
{
    std::vector<std::string_view> result;
    if (isSimpleASCII(text)) {
        result.reserve(text.size());
        for (std::size_t index = 0; index < text.size(); ++index)
            result.push_back(text.substr(index, 1));
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    UTextPointer utext = openUTF8(text);
    std::unique_ptr<icu::BreakIterator> iterator(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!utext || !iterator || U_FAILURE(status))
        throw std::runtime_error("ICU character iterator");
    iterator->setText(utext.get(), status);
    int32_t start = iterator->first();
    for (int32_t end = iterator->next(); end != icu::BreakIterator::DONE; start = end, end = iterator->next())
        result.push_back(text.substr(std::size_t(start), std::size_t(end - start)));
    return result;
}

bool isWhitespace(char32_t codePoint) { return u_isUWhiteSpace(UChar32(codePoint)); }

bool isBlank(std::string_view text)
{
    bool blank = true;
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t, std::size_t) { blank = blank && isWhitespace(codePoint); });
    return blank;
}

bool containsWhitespace(std::string_view text)
{
    bool found = false;
    forEachCodePoint(text, [&](char32_t codePoint, std::size_t, std::size_t) { found = found || isWhitespace(codePoint); });
    return found;
}

struct Pattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

Pattern::Pattern(std::string_view pattern)
    : m_compiled(std::make_unique<Compiled>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError error {};
    m_compiled->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size()))), 0, error, status));
    if (U_FAILURE(status))
        throw std::logic_error("invalid pattern: " + std::string(pattern));
}

Pattern::~Pattern() = default;

namespace {

template<typename Body> void runMatcher(const icu::RegexPattern& pattern, std::string_view text, Body body)
{
    UErrorCode status = U_ZERO_ERROR;
    UTextPointer utext = openUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(status));
    if (!utext || !matcher || U_FAILURE(status))
        throw std::runtime_error("ICU matcher");
    matcher->reset(utext.get());
    body(*matcher);
}

std::optional<Pattern::Range> groupRange(icu::RegexMatcher& matcher, int group)
{
    UErrorCode status = U_ZERO_ERROR;
    int64_t begin = matcher.start64(group, status);
    int64_t end = matcher.end64(group, status);
    if (U_FAILURE(status) || begin < 0)
        return std::nullopt;
    return Pattern::Range { std::size_t(begin), std::size_t(end) };
}

}

std::vector<Pattern::Range> Pattern::matches(std::string_view text, int group) const
{
    std::vector<Range> result;
    runMatcher(*m_compiled->pattern, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        while (matcher.find(status) && U_SUCCESS(status)) {
            if (auto range = groupRange(matcher, group))
                result.push_back(*range);
        }
    });
    return result;
}

std::optional<Pattern::Range> Pattern::firstMatch(std::string_view text, int group) const
{
    std::optional<Range> result;
    runMatcher(*m_compiled->pattern, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        if (matcher.find(status) && U_SUCCESS(status))
            result = groupRange(matcher, group);
    });
    return result;
}

std::optional<Pattern::Range> Pattern::prefixMatch(std::string_view text, int group) const
{
    std::optional<Range> result;
    runMatcher(*m_compiled->pattern, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        if (matcher.lookingAt(status) && U_SUCCESS(status))
            result = groupRange(matcher, group);
    });
    return result;
}

bool Pattern::matchesWhole(std::string_view text) const
{
    bool result = false;
    runMatcher(*m_compiled->pattern, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        result = matcher.matches(status) && U_SUCCESS(status);
    });
    return result;
}

}
