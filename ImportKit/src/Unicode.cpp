/*
 * Adapts ICU to UTF-8 text for walking characters, testing for white space and searching with
 * regular expressions. Texts are opened in place through UText, so offsets are byte offsets and
 * the caller's text must outlive a CharacterWalk over it. Simple ASCII is walked without ICU.
 * Pattern searches share one path: runMatcher borrows a matcher from the pattern's pool, points it
 * at the text, runs the search and returns it.
 */
#include "UnicodePrivate.h"

#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace ostrel::importText {

namespace {

// utext_close frees only what ICU allocated, so this deleter also suits a UText on the stack, as
// in runMatcher.
struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPointer = std::unique_ptr<UText, UTextCloser>;

// Refers to the caller's bytes without copying them. Returns null on failure, which the caller
// must test.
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
    // A carriage return followed by a line feed is one grapheme cluster of two bytes, so such
    // texts need ICU.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

}

// The iterator reads through text; being declared last, it is destroyed first.
struct CharacterWalk::Engine {
    UTextPointer text;
    std::unique_ptr<icu::BreakIterator> iterator;
};

CharacterWalk::CharacterWalk(std::string_view text)
    : m_text(text)
    , m_back(text.size())
{
    // Leaving m_engine null is what tells next and previous to step byte by byte.
    if (isSimpleASCII(text))
        return;
    UErrorCode status = U_ZERO_ERROR;
    m_engine = std::make_unique<Engine>();
    m_engine->text = openUTF8(text);
    // The root locale keeps the boundaries the same whatever the user's locale is.
    m_engine->iterator.reset(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (!m_engine->text || !m_engine->iterator || U_FAILURE(status))
        throw std::runtime_error("ICU character iterator");
    m_engine->iterator->setText(m_engine->text.get(), status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU character iterator");
}

// Defined here because Engine is incomplete in the header, where unique_ptr could not destroy it.
CharacterWalk::~CharacterWalk() = default;

std::optional<std::string_view> CharacterWalk::next()
{
    if (m_front >= m_back)
        return std::nullopt;
    std::size_t end = m_front + 1;
    if (m_engine) {
        // Searches from m_front each time instead of relying on the iterator's position, so
        // setFront and calls to previous cannot disturb it. For "e" followed by a two-byte
        // combining accent, the boundary after 0 is 3.
        int32_t boundary = m_engine->iterator->following(int32_t(m_front));
        // The back end may have moved since the walk began, so the result is held to it.
        end = boundary == icu::BreakIterator::DONE ? m_back : std::min(std::size_t(boundary), m_back);
    }
    std::string_view character = m_text.substr(m_front, end - m_front);
    m_front = end;
    return character;
}

// Mirrors next from the other end. In "a\r\n" the back is 3, the boundary before it is 1, and the
// character returned is "\r\n".
std::optional<std::string_view> CharacterWalk::previous()
{
    if (m_back <= m_front)
        return std::nullopt;
    std::size_t start = m_back - 1;
    if (m_engine) {
        int32_t boundary = m_engine->iterator->preceding(int32_t(m_back));
        start = boundary == icu::BreakIterator::DONE ? m_front : std::max(std::size_t(boundary), m_front);
    }
    std::string_view character = m_text.substr(start, m_back - start);
    m_back = start;
    return character;
}

// Counts by walking, so no list of characters is built; "a\r\nb" counts as 3.
std::size_t characterCount(std::string_view text)
{
    CharacterWalk walk(text);
    std::size_t count = 0;
    while (walk.next())
        ++count;
    return count;
}

bool isWhitespace(char32_t codePoint) { return u_isUWhiteSpace(UChar32(codePoint)); }

bool isBlank(std::string_view text)
{
    // The walk over code points has no early exit, so the answer is gathered in a flag. Invalid
    // bytes arrive as U+FFFD, which is not white space, and make the text not blank.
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

// Matchers are kept for reuse: making one per search costs more than many short searches.
// Patterns are shared between threads, so each search takes a matcher of its own from the pool.
struct Pattern::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    // Guards idle only; pattern does not change once the constructor has run.
    std::mutex mutex;
    // Declared after pattern so that the matchers, which refer to it, are destroyed first.
    std::vector<std::unique_ptr<icu::RegexMatcher>> idle;

    // Hands ownership to the caller. The pool starts empty and grows only when searches overlap,
    // by one matcher for each search that finds none idle.
    std::unique_ptr<icu::RegexMatcher> takeMatcher()
    {
        {
            // The inner block releases the lock before a new matcher is made, so other threads
            // need not wait for that.
            std::lock_guard lock(mutex);
            if (!idle.empty()) {
                auto matcher = std::move(idle.back());
                idle.pop_back();
                return matcher;
            }
        }
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
        if (!matcher || U_FAILURE(status))
            throw std::runtime_error("ICU matcher");
        return matcher;
    }

    void giveBack(std::unique_ptr<icu::RegexMatcher> matcher)
    {
        std::lock_guard lock(mutex);
        idle.push_back(std::move(matcher));
    }
};

Pattern::Pattern(std::string_view pattern)
    : m_compiled(std::make_unique<Compiled>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError error {};
    // No flags are set, so multi-line mode is off and "^" does not match after inner line breaks.
    m_compiled->pattern.reset(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(icu::StringPiece(pattern.data(), int32_t(pattern.size()))), 0, error, status));
    if (U_FAILURE(status))
        throw std::logic_error("invalid pattern: " + std::string(pattern));
}

Pattern::~Pattern() = default;

namespace {

template<typename Body> void runMatcher(Pattern::Compiled& compiled, std::string_view text, Body body)
{
    // The text's header lives on the stack: no allocation per search.
    UErrorCode status = U_ZERO_ERROR;
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), int64_t(text.size()), &status);
    if (U_FAILURE(status))
        throw std::runtime_error("ICU text");
    // Closes the header on each way out, exceptions included.
    UTextPointer closer(&utext);
    auto matcher = compiled.takeMatcher();
    // Resetting also clears the previous search's position, so a reused matcher begins at the
    // start of the new text.
    matcher->reset(&utext);
    // If this throws, the matcher is destroyed instead of going back to the pool.
    body(*matcher);
    // The matcher keeps a clone of the text's header, never read again before its next reset.
    compiled.giveBack(std::move(matcher));
}

// ICU gives -1 for a group that took no part in the match, and an error for a group the pattern
// lacks; both come back empty.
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

// Each find continues after the previous match. For "a(b)?" with group 1, the text "abaab" gives
// (1, 2) and (4, 5); the lone "a" at 2 adds nothing.
std::vector<Pattern::Range> Pattern::matches(std::string_view text, int group) const
{
    std::vector<Range> result;
    runMatcher(*m_compiled, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        while (matcher.find(status) && U_SUCCESS(status)) {
            if (auto range = groupRange(matcher, group))
                result.push_back(*range);
        }
    });
    return result;
}

// Looks at the first match only: if the group took no part in it, the result is empty even when a
// later match has the group.
std::optional<Pattern::Range> Pattern::firstMatch(std::string_view text, int group) const
{
    std::optional<Range> result;
    runMatcher(*m_compiled, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        if (matcher.find(status) && U_SUCCESS(status))
            result = groupRange(matcher, group);
    });
    return result;
}

std::optional<Pattern::Range> Pattern::prefixMatch(std::string_view text, int group) const
{
    std::optional<Range> result;
    runMatcher(*m_compiled, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        // lookingAt must begin at the start but need not reach the end: "a" on "ab" gives (0, 1)
        // for group 0, while matchesWhole returns false.
        if (matcher.lookingAt(status) && U_SUCCESS(status))
            result = groupRange(matcher, group);
    });
    return result;
}

bool Pattern::matchesWhole(std::string_view text) const
{
    bool result = false;
    runMatcher(*m_compiled, text, [&](icu::RegexMatcher& matcher) {
        UErrorCode status = U_ZERO_ERROR;
        result = matcher.matches(status) && U_SUCCESS(status);
    });
    return result;
}

}
