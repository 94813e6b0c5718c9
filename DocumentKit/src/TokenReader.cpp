/*
 * Pulls tokens one at a time from a JSON text holding an array of objects, without building a tree
 * of the whole text. A call to next steps over the bracket or comma before a token, then readToken
 * fills the caller's object and calls itself for child tokens. The methods share one cursor,
 * m_position, which only moves forward, and structural characters are read through peek, which
 * skips white space and checks for the end. Strings come back as views into the input or into
 * storage held by the reader. Syntax errors throw at once, while wrongly typed fields wait until
 * their object has ended.
 */
#include "TokenReaderPrivate.h"

#include <DocumentKit/MarkdownDocument.h>
#include <PlatformKit/Utf8.h>

#include <simdjson.h>

#include <array>
#include <charconv>
#include <limits>

namespace ostrel {

// Callers rely on this not returning: the code after a refusal assumes the checked condition
// holds.
void refuseTokenJSON(const std::string& why) { throw TokenJSONError("Token JSON: " + why); }

namespace {

// The order matters, because these values index the key names in fieldOf and the `problems` and
// `notStrings` arrays in readToken. `other` comes last so that it also gives the number of known
// fields.
enum Field : std::size_t { type, tag, content, info, href, src, title, id, align, start, checked, children, other };
constexpr std::size_t fieldCount = other;

Field fieldOf(std::string_view key)
{
    static constexpr std::array<std::string_view, fieldCount> names { "type", "tag", "content", "info", "href", "src",
        "title", "id", "align", "start", "checked", "children" };
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (names[index] == key)
            return Field(index);
    }
    // Unknown keys are no error; readToken steps over their values.
    return other;
}

bool isDigit(char character) { return character >= '0' && character <= '9'; }

int hexValue(char character)
{
    if (character >= '0' && character <= '9')
        return character - '0';
    if (character >= 'a' && character <= 'f')
        return character - 'a' + 10;
    if (character >= 'A' && character <= 'F')
        return character - 'A' + 10;
    // The negative result marks a character that is no hex digit, as 0 is a proper value.
    return -1;
}

}

TokenReader::TokenReader(std::span<const std::uint8_t> json)
    : m_position(reinterpret_cast<const char*>(json.data()))
    , m_end(reinterpret_cast<const char*>(json.data()) + json.size())
{
    // Checking the whole text once lets readString work byte by byte. In valid UTF-8 the bytes of
    // '"' and '\' do not occur inside a longer character, so it cannot stop in the middle of one.
    if (!simdjson::validate_utf8(m_position, json.size()))
        refuseTokenJSON("the text is not UTF-8");
}

// Returns false once the array has ended, and again on later calls. Keys that are absent leave
// their fields untouched, so the token passed in should be a fresh one.
bool TokenReader::next(Token& token)
{
    if (m_finished)
        return false;
    if (!m_started) {
        m_started = true;
        if (peek() != '[')
            refuseTokenJSON("the top level is not an array");
        ++m_position;
        // An empty array has to be caught here, as no separator follows that would end it.
        if (peek() == ']') {
            ++m_position;
            m_finished = true;
        }
    } else {
        // From the second call on, the cursor stands just after a token, so a comma or the closing
        // bracket must come next.
        const char separator = peek();
        ++m_position;
        if (separator == ']')
            m_finished = true;
        else if (separator != ',')
            refuseTokenJSON("expected ',' or ']' between tokens");
    }
    if (m_finished) {
        // skipSpace is used here because peek would refuse the very end that is wanted.
        skipSpace();
        if (m_position != m_end)
            refuseTokenJSON("text follows the token array");
        return false;
    }
    // This also refuses a trailing comma, since after "," the next character must open another
    // object.
    if (peek() != '{')
        refuseTokenJSON("a token is not an object");
    readToken(0, token);
    return true;
}

void TokenReader::readToken(int depth, Token& token)
{
    expect('{');
    // As when the object is read into a map, the last of repeated keys is the one that counts,
    // and so is the one checked.
    std::array<const char*, fieldCount> problems {};
    bool typed = false;
    if (peek() == '}') {
        ++m_position;
        refuseTokenJSON("a token has no \"type\" string");
    }
    while (true) {
        if (peek() != '"')
            refuseTokenJSON("expected a key");
        // The key is matched to a field straight away, so its text is not needed after this.
        const Field field = fieldOf(readString());
        expect(':');
        // peek leaves the character in place, so each branch below can still read its value from
        // the start.
        const char lead = peek();
        if (field == other) {
            // The value is dropped, but its syntax is still checked.
            skipValue(depth + 1);
        } else if (lead == 'n' && field != type) {
            // Null means the same as leaving the key out, and undoes an earlier duplicate. `type`
            // is kept out of this branch because it is required; a null there ends in the last
            // branch and clears `typed`.
            readLiteral("null");
            problems[field] = nullptr;
            switch (field) {
            case tag: token.tag.reset(); break;
            case content: token.content.reset(); break;
            case info: token.info.reset(); break;
            case href: token.href.reset(); break;
            case src: token.src.reset(); break;
            case title: token.title.reset(); break;
            case id: token.id.reset(); break;
            case align: token.align.reset(); break;
            case start: token.start.reset(); break;
            case checked: token.checked.reset(); break;
            case children: token.children.reset(); break;
            case type:
            case other: break;
            }
        } else if (field == start) {
            problems[field] = nullptr;
            if (lead == '-' || isDigit(lead)) {
                std::int64_t value = 0;
                const NumberKind kind = readNumber(value);
                // "start": 7 is stored, while 7.0 and 7e0 are reported as not being integers even
                // though their value is whole.
                if (kind == NumberKind::integer)
                    token.start = value;
                else
                    problems[field] = kind == NumberKind::tooLarge ? "\"start\" is out of range" : "\"start\" is not an integer";
            } else {
                // The wrong value must still be read past, or the cursor would not reach the
                // separator after it.
                skipValue(depth + 1);
                problems[field] = "\"start\" is not an integer";
            }
        } else if (field == checked) {
            problems[field] = nullptr;
            if (lead == 't') {
                readLiteral("true");
                token.checked = true;
            } else if (lead == 'f') {
                readLiteral("false");
                token.checked = false;
            } else {
                skipValue(depth + 1);
                problems[field] = "\"checked\" is not a boolean";
            }
        } else if (field == children) {
            problems[field] = nullptr;
            if (lead != '[') {
                skipValue(depth + 1);
                problems[field] = "\"children\" is not an array";
            } else {
                // Checked before going down a level, so that readToken's recursion is bounded.
                if (depth >= maximumChildDepth)
                    refuseTokenJSON("children nest too deeply");
                ++m_position;
                std::vector<Token> list;
                if (peek() == ']') {
                    ++m_position;
                } else {
                    while (true) {
                        if (peek() != '{')
                            refuseTokenJSON("a token is not an object");
                        // The child is read directly into its place in the list. The reference
                        // stays good because the list does not grow until that call has returned.
                        readToken(depth + 1, list.emplace_back());
                        const char separator = peek();
                        ++m_position;
                        if (separator == ']')
                            break;
                        if (separator != ',')
                            refuseTokenJSON("expected ',' or ']' in an array");
                    }
                }
                // The finished list replaces one from an earlier duplicate key instead of adding
                // to it.
                token.children = std::move(list);
            }
        } else if (lead == '"') {
            const std::string_view text = readString();
            problems[field] = nullptr;
            // `start`, `checked` and `children` have been dealt with above, so only the string
            // fields arrive here.
            switch (field) {
            case type: token.type = text; typed = true; break;
            case tag: token.tag = text; break;
            case content: token.content = text; break;
            case info: token.info = text; break;
            case href: token.href = text; break;
            case src: token.src = text; break;
            case title: token.title = text; break;
            case id: token.id = text; break;
            case align: token.align = text; break;
            default: break;
            }
        } else {
            skipValue(depth + 1);
            if (field == type) {
                // A later `type` that is not a string cancels an earlier good one, in line with
                // the last key counting.
                typed = false;
            } else {
                // Indexed by Field. The entry for `type` is empty because its absence is reported
                // through `typed`, and the list can stop at `align` because the fields after it
                // never get here.
                static constexpr std::array<const char*, fieldCount> notStrings { "", "\"tag\" is not a string",
                    "\"content\" is not a string", "\"info\" is not a string", "\"href\" is not a string",
                    "\"src\" is not a string", "\"title\" is not a string", "\"id\" is not a string",
                    "\"align\" is not a string" };
                problems[field] = notStrings[field];
            }
        }
        const char separator = peek();
        ++m_position;
        if (separator == '}')
            break;
        if (separator != ',')
            refuseTokenJSON("expected ',' or '}' in an object");
    }
    // Only now are the duplicates settled, so the missing type and the noted problems can be
    // reported.
    if (!typed)
        refuseTokenJSON("a token has no \"type\" string");
    // With several problems, the first in Field order is reported, whatever order the keys had in
    // the text.
    for (const char* problem : problems) {
        if (problem)
            refuseTokenJSON(problem);
    }
}

// Text without escapes is returned as a view of the input, with no copy. From the first backslash
// on, the text is built in a new m_unescaped entry and the view points there, so it depends on the
// reader's storage.
std::string_view TokenReader::readString()
{
    expect('"');
    const char* start = m_position;
    while (m_position < m_end) {
        const char character = *m_position;
        if (character == '"') {
            std::string_view text(start, std::size_t(m_position - start));
            ++m_position;
            return text;
        }
        if (character == '\\')
            break;
        // The cast matters where char is signed: bytes of 0x80 and above would be negative and
        // wrongly count as control characters.
        if (static_cast<unsigned char>(character) < 0x20)
            refuseTokenJSON("a control character in a string");
        ++m_position;
    }
    // Escapes: the text is rebuilt in the reader.
    std::string& out = m_unescaped.emplace_back(start, std::size_t(m_position - start));
    while (true) {
        // Also catches a string without escapes that ran into the end of the text, because the
        // first loop then falls through to here.
        if (m_position >= m_end)
            refuseTokenJSON("an unterminated string");
        const char character = *m_position++;
        if (character == '"')
            return out;
        if (static_cast<unsigned char>(character) < 0x20)
            refuseTokenJSON("a control character in a string");
        if (character != '\\') {
            out += character;
            continue;
        }
        if (m_position >= m_end)
            refuseTokenJSON("an unterminated string");
        const char escape = *m_position++;
        switch (escape) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
            // Reads exactly four hex digits, high digit first, so "00e9" gives 0xE9. The length is
            // checked up front, which lets the loop read without testing for the end.
            auto readUnit = [this]() -> char32_t {
                if (m_end - m_position < 4)
                    refuseTokenJSON("a short \\u escape");
                char32_t unit = 0;
                for (int digit = 0; digit < 4; ++digit) {
                    const int value = hexValue(*m_position++);
                    if (value < 0)
                        refuseTokenJSON("a bad \\u escape");
                    unit = (unit << 4) | char32_t(value);
                }
                return unit;
            };
            char32_t codePoint = readUnit();
            // A low surrogate may only come second in a pair, and the pair is consumed as a whole
            // below.
            if (codePoint >= 0xDC00 && codePoint <= 0xDFFF)
                refuseTokenJSON("a lone low surrogate");
            if (codePoint >= 0xD800 && codePoint <= 0xDBFF) {
                if (m_end - m_position < 2 || m_position[0] != '\\' || m_position[1] != 'u')
                    refuseTokenJSON("a lone high surrogate");
                m_position += 2;
                const char32_t low = readUnit();
                if (low < 0xDC00 || low > 0xDFFF)
                    refuseTokenJSON("a lone high surrogate");
                codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (low - 0xDC00);
            }
            appendUtf8(out, codePoint);
            break;
        }
        default:
            refuseTokenJSON("a bad escape");
        }
    }
}

// Checks the JSON number grammar by hand, then converts. `value` is meaningful only when the
// result is `integer`.
TokenReader::NumberKind TokenReader::readNumber(std::int64_t& value)
{
    const char* start = m_position;
    if (m_position < m_end && *m_position == '-')
        ++m_position;
    if (m_position >= m_end || !isDigit(*m_position))
        refuseTokenJSON("a bad number");
    // A leading zero ends the integer part. In "01" the 1 is left over, and the caller refuses it
    // where it expects a separator.
    if (*m_position == '0') {
        ++m_position;
    } else {
        while (m_position < m_end && isDigit(*m_position))
            ++m_position;
    }
    bool integral = true;
    if (m_position < m_end && *m_position == '.') {
        integral = false;
        ++m_position;
        if (m_position >= m_end || !isDigit(*m_position))
            refuseTokenJSON("a bad number");
        while (m_position < m_end && isDigit(*m_position))
            ++m_position;
    }
    if (m_position < m_end && (*m_position == 'e' || *m_position == 'E')) {
        integral = false;
        ++m_position;
        if (m_position < m_end && (*m_position == '+' || *m_position == '-'))
            ++m_position;
        if (m_position >= m_end || !isDigit(*m_position))
            refuseTokenJSON("a bad number");
        while (m_position < m_end && isDigit(*m_position))
            ++m_position;
    }
    if (!integral)
        return NumberKind::other;
    // 9223372036854775807 still fits and is an integer. One more is `tooLarge`, and
    // -9223372036854775809 is `other`, since the unsigned attempt is made only without a minus
    // sign.
    if (std::from_chars(start, m_position, value).ec == std::errc())
        return NumberKind::integer;
    // Past 64 bits signed: an unsigned 64-bit value is out of range, anything larger is no
    // integer at all (it would be read as a floating-point number).
    std::uint64_t unsignedValue = 0;
    if (*start != '-' && std::from_chars(start, m_position, unsignedValue).ec == std::errc())
        return NumberKind::tooLarge;
    return NumberKind::other;
}

// Moves the cursor past one value of any kind, applying the same syntax checks as for values that
// are kept.
void TokenReader::skipValue(int depth)
{
    // Guards the recursion below. readToken passes its own depth plus one, so nesting of children
    // counts towards this limit too.
    if (depth > maximumValueDepth)
        refuseTokenJSON("values nest too deeply");
    const char lead = peek();
    switch (lead) {
    case '"':
        readString();
        return;
    case 't':
        readLiteral("true");
        return;
    case 'f':
        readLiteral("false");
        return;
    case 'n':
        readLiteral("null");
        return;
    case '[':
    case '{': {
        // Arrays and objects share one loop, differing only in the closing character and in the
        // key before each value.
        const char close = lead == '[' ? ']' : '}';
        ++m_position;
        if (peek() == close) {
            ++m_position;
            return;
        }
        while (true) {
            if (lead == '{') {
                if (peek() != '"')
                    refuseTokenJSON("expected a key");
                readString();
                expect(':');
            }
            // After a comma a value is required, so [1,] is refused when this call meets the
            // bracket.
            skipValue(depth + 1);
            const char separator = peek();
            ++m_position;
            if (separator == close)
                return;
            if (separator != ',')
                refuseTokenJSON("expected ',' between values");
        }
    }
    default:
        if (lead == '-' || isDigit(lead)) {
            std::int64_t ignored = 0;
            readNumber(ignored);
            return;
        }
        refuseTokenJSON("expected a value");
    }
}

void TokenReader::readLiteral(std::string_view word)
{
    // substr shortens itself to what is left, so a word cut off by the end compares unequal and
    // nothing past the text is read. Letters after the word, as in "trueX", are refused by the
    // caller's separator check.
    if (std::string_view(m_position, std::size_t(m_end - m_position)).substr(0, word.size()) != word)
        refuseTokenJSON("expected a value");
    m_position += word.size();
}

void TokenReader::skipSpace()
{
    while (m_position < m_end && (*m_position == ' ' || *m_position == '\n' || *m_position == '\r' || *m_position == '\t'))
        ++m_position;
}

// Returns the next character that is not white space without consuming it. On return m_position is
// before m_end, which is why callers may advance by one without another check.
char TokenReader::peek()
{
    skipSpace();
    if (m_position >= m_end)
        refuseTokenJSON("the text ends early");
    return *m_position;
}

void TokenReader::expect(char character)
{
    if (peek() != character)
        refuseTokenJSON(std::string("expected '") + character + "'");
    ++m_position;
}

}
