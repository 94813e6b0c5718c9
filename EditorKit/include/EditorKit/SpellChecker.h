#pragma once

#include <EditorKit/TextRange.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Continuous spell checking of the source editor, through Enchant and the installed hunspell
// dictionaries. Main thread only (a dictionary is not shared between threads).
class SpellChecker {
public:
    // The dictionary for the user's language (LANG, then LC_MESSAGES' tag, then "en_US"); empty when
    // none is installed.
    static std::unique_ptr<SpellChecker> forUserLanguage();
    // The dictionary for a tag such as "en_US"; empty when it is not installed.
    static std::unique_ptr<SpellChecker> forLanguage(const std::string& tag);
    // The user-language dictionary shared by every editor of the process (loading one takes a
    // while); empty when none is installed. Words ignored in one editor are ignored in all.
    static std::shared_ptr<SpellChecker> shared();

    ~SpellChecker();
    SpellChecker(const SpellChecker&) = delete;
    SpellChecker& operator=(const SpellChecker&) = delete;

    const std::string& language() const { return m_language; }
    // `word` is UTF-8.
    bool isCorrect(std::string_view word) const;
    // Best first, at most `limit`.
    std::vector<std::string> suggestions(std::string_view word, std::size_t limit = 8) const;
    // Accepts the word for the rest of this run of the application.
    void ignore(std::string_view word);

private:
    struct Broker;
    SpellChecker(std::shared_ptr<Broker> broker, void* dictionary, std::string language);

    std::shared_ptr<Broker> m_broker;
    void* m_dictionary;
    std::string m_language;
};

// The words of a markdown text worth checking that lie wholly in `range`: runs of letters with inner
// apostrophes. Code spans, fenced blocks (`fences` as MarkdownTokens::fences gives them), link
// targets, addresses and words with digits or underscores are left alone. Offsets in UTF-16 units.
std::vector<TextRange> wordsToCheck(std::u16string_view text, TextRange range, const std::vector<std::size_t>& fences);

}
