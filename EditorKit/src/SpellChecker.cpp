/*
 * Checks spelling through Enchant and picks out the words of a markdown text worth checking. A
 * checker is made from a language tag or the user's locale and keeps its broker alive for as long
 * as its dictionary. shared() hands out one checker while somebody holds it. wordsToCheck() needs
 * no dictionary: it walks whole lines, leaves out fenced code, code spans, link targets and
 * addresses, and returns UTF-16 ranges, while the checker's own methods take the words as bytes.
 */
#include <EditorKit/SpellChecker.h>

#include <EditorKit/MarkdownTokens.h>
#include <EditorKit/Utf16.h>

#include <enchant.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <cstdlib>

namespace ostrel {

// Owns the Enchant broker, so an early return from forLanguage() frees it too. Init may give null,
// which forLanguage() tests before use.
struct SpellChecker::Broker {
    EnchantBroker* broker = enchant_broker_init();
    ~Broker()
    {
        if (broker)
            enchant_broker_free(broker);
    }
};

namespace {

// "en_US.UTF-8@euro" -> "en_US"
std::string languageTag(const char* locale)
{
    if (!locale)
        return {};
    std::string tag(locale);
    tag = tag.substr(0, tag.find_first_of(".@"));
    // These locales name no language; the empty tag makes forLanguage() return null and the search
    // move on.
    if (tag == "C" || tag == "POSIX")
        return {};
    return tag;
}

}

std::unique_ptr<SpellChecker> SpellChecker::forLanguage(const std::string& tag)
{
    if (tag.empty())
        return nullptr;
    auto broker = std::make_shared<Broker>();
    if (!broker->broker || !enchant_broker_dict_exists(broker->broker, tag.c_str()))
        return nullptr;
    EnchantDict* dictionary = enchant_broker_request_dict(broker->broker, tag.c_str());
    if (!dictionary)
        return nullptr;
    return std::unique_ptr<SpellChecker>(new SpellChecker(std::move(broker), dictionary, tag));
}

std::unique_ptr<SpellChecker> SpellChecker::forUserLanguage()
{
    // In the order POSIX gives these variables. One that is unset, or whose language has no
    // dictionary, falls through to the next: LC_ALL=C with LANG=de_DE.UTF-8 ends up asking for
    // "de_DE".
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        if (auto checker = forLanguage(languageTag(std::getenv(variable))))
            return checker;
    }
    return forLanguage("en_US");
}

std::shared_ptr<SpellChecker> SpellChecker::shared()
{
    // Main thread only, like every use of a dictionary.
    static std::weak_ptr<SpellChecker> cached;
    // These two remember a failed search, which a weak pointer can't tell from a checker that was
    // released. After a failure the search isn't repeated; after a release the checker is built
    // again.
    static bool looked = false;
    static bool found = false;
    if (auto checker = cached.lock())
        return checker;
    if (looked && !found)
        return nullptr;
    std::shared_ptr<SpellChecker> checker = forUserLanguage();
    looked = true;
    found = checker != nullptr;
    cached = checker;
    return checker;
}

SpellChecker::SpellChecker(std::shared_ptr<Broker> broker, void* dictionary, std::string language)
    : m_broker(std::move(broker))
    , m_dictionary(dictionary)
    , m_language(std::move(language))
{
}

SpellChecker::~SpellChecker()
{
    // The dictionary belongs to the broker and must go first. This body runs before m_broker is
    // destroyed, so the broker is still there.
    enchant_broker_free_dict(m_broker->broker, static_cast<EnchantDict*>(m_dictionary));
}

bool SpellChecker::isCorrect(std::string_view word) const
{
    if (word.empty())
        return true;
    // Enchant answers 0 for a known word, a positive number for an unknown one and a negative one
    // for an error, so an error counts as not correct. The length is passed because a string_view
    // need not end in a null byte.
    return enchant_dict_check(static_cast<EnchantDict*>(m_dictionary), word.data(), ssize_t(word.size())) == 0;
}

std::vector<std::string> SpellChecker::suggestions(std::string_view word, std::size_t limit) const
{
    std::vector<std::string> result;
    if (word.empty())
        return result;
    size_t count = 0;
    char** list = enchant_dict_suggest(static_cast<EnchantDict*>(m_dictionary), word.data(), ssize_t(word.size()), &count);
    // The strings belong to Enchant, so they are copied before the list is freed. The limit cuts
    // what is copied, not what Enchant works out.
    for (size_t i = 0; i < count && result.size() < limit; ++i)
        result.emplace_back(list[i]);
    if (list)
        enchant_dict_free_string_list(static_cast<EnchantDict*>(m_dictionary), list);
    return result;
}

void SpellChecker::ignore(std::string_view word)
{
    // Goes into the session's words, not the user's personal word list.
    if (!word.empty())
        enchant_dict_add_to_session(static_cast<EnchantDict*>(m_dictionary), word.data(), ssize_t(word.size()));
}

namespace {

bool isApostrophe(char32_t c)
{
    return c == U'\'' || c == U'\u2019';
}

// Needs offset < text.size(). A lone surrogate comes back as it is with length 1, so a caller
// adding the length always moves forward.
char32_t codePointAt(std::u16string_view text, std::size_t offset, std::size_t& length)
{
    char32_t c = text[offset];
    length = 1;
    if (U16_IS_LEAD(c) && offset + 1 < text.size() && U16_IS_TRAIL(text[offset + 1])) {
        c = U16_GET_SUPPLEMENTARY(c, text[offset + 1]);
        length = 2;
    }
    return c;
}

bool isWordCharacter(char32_t c)
{
    // Combining marks count, so a letter followed by a separate accent stays in one word. Digits
    // and underscores count too, so that wordsToCheck() can reject "utf8" whole instead of
    // checking "utf".
    return u_isalpha(UChar32(c)) || u_isdigit(UChar32(c)) || c == U'_' || u_getIntPropertyValue(UChar32(c), UCHAR_GENERAL_CATEGORY_MASK) & U_GC_M_MASK;
}

// Stretches of one line that hold no prose: code spans, link targets in parentheses, addresses.
std::vector<TextRange> skippedStretches(std::u16string_view line, std::size_t lineStart)
{
    std::vector<TextRange> skipped;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == u'`') {
            std::size_t run = 1;
            while (i + run < line.size() && line[i + run] == u'`')
                ++run;
            // The closing run is sought with as many backticks as opened the span, so a single one
            // inside a double-backtick span doesn't end it. With no close, the rest of the line is
            // skipped.
            const auto close = line.find(std::u16string(run, u'`'), i + run);
            const std::size_t end = close == std::u16string_view::npos ? line.size() : close + run;
            skipped.push_back({ lineStart + i, end - i });
            // One short of the end, since the loop's own step adds one.
            i = end - 1;
        } else if (line[i] == u']' && i + 1 < line.size() && line[i + 1] == u'(') {
            const auto close = line.find(u')', i + 2);
            const std::size_t end = close == std::u16string_view::npos ? line.size() : close + 1;
            // Starts at the bracket, so link text is still checked: "[a](b)" gives offset 2,
            // length 4.
            skipped.push_back({ lineStart + i, end - i });
            i = end - 1;
        } else if (line.substr(i, 3) == u"://" || line.substr(i, 4) == u"www." || line[i] == u'@' || line[i] == u'<') {
            // The whole whitespace-delimited run around it.
            std::size_t start = i;
            // In "to a@b now" the sign at 4 widens to 3..6. Walking back may overlap an earlier
            // stretch, which does no harm to the intersection test.
            while (start > 0 && line[start - 1] != u' ' && line[start - 1] != u'\t')
                --start;
            std::size_t end = i;
            while (end < line.size() && line[end] != u' ' && line[end] != u'\t')
                ++end;
            skipped.push_back({ lineStart + start, end - start });
            i = end;
        }
    }
    return skipped;
}

}

// The fences must be sorted, as they are searched by bisection, and are compared with offsets
// where lines start.
std::vector<TextRange> wordsToCheck(std::u16string_view text, TextRange range, const std::vector<std::size_t>& fences)
{
    std::vector<TextRange> words;
    const std::size_t end = std::min(range.end(), text.size());
    std::size_t lineStart = std::min(range.location, text.size());
    // Back to the start of the line, so that a code span or address opened before the range is
    // still recognised.
    while (lineStart > 0 && text[lineStart - 1] != u'\n')
        --lineStart;
    while (lineStart < text.size()) {
        std::size_t lineEnd = text.find(u'\n', lineStart);
        if (lineEnd == std::u16string_view::npos)
            lineEnd = text.size();
        const auto line = text.substr(lineStart, lineEnd - lineStart);
        const bool fenceLine = std::binary_search(fences.begin(), fences.end(), lineStart);
        if (!fenceLine && !MarkdownTokens::isInFence(lineStart, fences)) {
            const auto skipped = skippedStretches(line, lineStart);
            std::size_t i = 0;
            while (i < line.size()) {
                std::size_t length = 0;
                char32_t c = codePointAt(line, i, length);
                if (!isWordCharacter(c)) {
                    i += length;
                    continue;
                }
                const std::size_t start = i;
                // Cleared by a digit or underscore; the word is still read to its end, then
                // dropped.
                bool plain = true;
                while (i < line.size()) {
                    c = codePointAt(line, i, length);
                    if (isWordCharacter(c)) {
                        if (u_isdigit(UChar32(c)) || c == U'_')
                            plain = false;
                        i += length;
                    } else if (isApostrophe(c) && i + 1 < line.size() && u_isalpha(UChar32(line[i + 1]))) {
                        i += length;
                    } else {
                        break;
                    }
                }
                const TextRange word { lineStart + start, i - start };
                const bool inSkipped = std::any_of(skipped.begin(), skipped.end(), [&](const TextRange& stretch) { return stretch.intersects(word); });
                // A word that crosses either edge of the range is left out, not cut, since a part
                // of it would look misspelt.
                if (plain && !inSkipped && word.location >= range.location && word.end() <= end)
                    words.push_back(word);
            }
        }
        if (lineEnd >= end)
            break;
        lineStart = lineEnd + 1;
    }
    return words;
}

}
