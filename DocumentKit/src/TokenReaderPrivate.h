#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// Throws TokenJSONError with `why` behind the prefix every token JSON message has.
[[noreturn]] void refuseTokenJSON(const std::string& why);

// One token of the renderer's JSON: markdown-it's token with its attributes lifted into fields.
// The texts point into the JSON or into the reader that read it; both must outlive the token.
struct Token {
    std::string_view type;
    std::optional<std::string_view> tag;
    std::optional<std::string_view> content;
    std::optional<std::string_view> info;
    std::optional<std::string_view> href;
    std::optional<std::string_view> src;
    std::optional<std::string_view> title;
    std::optional<std::string_view> id;
    std::optional<std::string_view> align;
    std::optional<std::int64_t> start;
    std::optional<bool> checked;
    std::optional<std::vector<Token>> children;
};

// Reads the token array one token at a time, straight from the JSON text: no tree of the whole
// document is built, and texts without escapes are not copied. The JSON is checked as it is read
// (grammar, UTF-8, the agreed field types); anything else throws TokenJSONError, possibly after
// earlier tokens were returned.
class TokenReader {
public:
    explicit TokenReader(std::span<const std::uint8_t> json);
    TokenReader(const TokenReader&) = delete;
    TokenReader& operator=(const TokenReader&) = delete;

    // Reads the next token into `token`, which must be freshly made, so that it is built where it
    // is kept rather than moved there; false after the last one (once the whole text is checked).
    bool next(Token& token);

    // Inline children nest no deeper than this; other values no deeper than maximumValueDepth.
    static constexpr int maximumChildDepth = 64;
    static constexpr int maximumValueDepth = 1024;

private:
    enum class NumberKind { integer, tooLarge, other };

    void readToken(int depth, Token& token);
    std::string_view readString();
    NumberKind readNumber(std::int64_t& value);
    void skipValue(int depth);
    void readLiteral(std::string_view word);
    void skipSpace();
    char peek();
    void expect(char character);

    const char* m_position;
    const char* m_end;
    bool m_started = false;
    bool m_finished = false;
    // Unescaped texts; a deque so that the views into earlier ones stay valid.
    std::deque<std::string> m_unescaped;
};

}
