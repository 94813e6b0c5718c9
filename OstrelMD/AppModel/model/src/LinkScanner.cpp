#include <AppModel/LinkScanner.h>

#include "LinkScannerPrivate.h"

#include <glib.h>

#include <array>

namespace ostrel {

namespace linkscan {

namespace {

bool isAsciiPunctuation(char c)
{
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

bool isProtocolCharacter(char c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-';
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The length of the white space JavaScript trims at `text`'s start, or 0.
std::size_t scriptSpaceAt(std::string_view text)
{
    if (text.empty())
        return 0;
    auto c = static_cast<unsigned char>(text[0]);
    if (c == ' ' || (c >= '\t' && c <= '\r'))
        return 1;
    if (c < 0x80)
        return 0;
    auto starts = [&](std::string_view prefix) { return text.starts_with(prefix); };
    if (starts("\u00a0") || starts("\u1680") || starts("\u2028") || starts("\u2029") || starts("\u202f")
        || starts("\u205f") || starts("\u3000") || starts("\ufeff"))
        return c == 0xc2 ? 2 : 3;
    // U+2000 to U+200A.
    if (text.size() >= 3 && c == 0xe2 && static_cast<unsigned char>(text[1]) == 0x80
        && static_cast<unsigned char>(text[2]) <= 0x8a)
        return 3;
    return 0;
}

// The length of the white space JavaScript trims at `text`'s end, or 0.
std::size_t scriptSpaceBefore(std::string_view text)
{
    if (text.empty())
        return 0;
    if (static_cast<unsigned char>(text.back()) < 0x80)
        return scriptSpaceAt(text.substr(text.size() - 1));
    for (std::size_t length : { 2u, 3u }) {
        if (text.size() >= length && scriptSpaceAt(text.substr(text.size() - length)) == length)
            return length;
    }
    return 0;
}

// The characters the parser's percent-encoding keeps as they are.
constexpr std::array<bool, 128> keptCharacters = [] {
    std::array<bool, 128> kept {};
    for (char c : std::string_view(";/?:@&=+$,-_.!~*'()#"))
        kept[static_cast<unsigned char>(c)] = true;
    for (int c = 0; c < 128; ++c)
        kept[c] = kept[c] || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    return kept;
}();

// The parser's percent-encoding: ASCII outside the kept set and every byte beyond ASCII are
// escaped; a valid escape already written stays as it is.
std::string encoded(std::string_view text)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        char c = text[index];
        if (c == '%' && index + 2 < text.size() && isHexDigit(text[index + 1]) && isHexDigit(text[index + 2])) {
            result.append(text.substr(index, 3));
            index += 2;
            continue;
        }
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && keptCharacters[byte]) {
            result += c;
            continue;
        }
        result += '%';
        result += hex[byte >> 4];
        result += hex[byte & 0xf];
    }
    return result;
}

bool startsWithBadProtocol(std::string_view lowered)
{
    for (std::string_view bad : { "vbscript:", "javascript:", "file:", "data:" }) {
        if (lowered.starts_with(bad))
            return true;
    }
    return false;
}

bool isGoodData(std::string_view lowered)
{
    for (std::string_view good : { "data:image/gif;", "data:image/png;", "data:image/jpeg;", "data:image/webp;" }) {
        if (lowered.starts_with(good))
            return true;
    }
    return false;
}

}

bool isSpace(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view scriptTrimmed(std::string_view text)
{
    while (auto length = scriptSpaceAt(text))
        text.remove_prefix(length);
    while (auto length = scriptSpaceBefore(text))
        text.remove_suffix(length);
    return text;
}

std::string unescaped(std::string_view text)
{
    if (text.find('&') != std::string_view::npos)
        throw Unsure {};
    std::string result;
    result.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\\' && index + 1 < text.size() && isAsciiPunctuation(text[index + 1]))
            ++index;
        result += text[index];
    }
    return result;
}

Destination destination(std::string_view text)
{
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr))
        throw Unsure {};
    text = scriptTrimmed(text);
    std::size_t protocol = 0;
    while (protocol < text.size() && isProtocolCharacter(text[protocol]))
        ++protocol;
    if (protocol > 0 && protocol < text.size() && text[protocol] == ':') {
        // A scheme keeps its text through normalisation, so the link never names a file; one
        // that does not start with a letter is read differently by the parser and by us.
        if (!isAsciiLetter(text[0]))
            throw Unsure {};
        std::string lowered(text.substr(0, std::min<std::size_t>(text.size(), 32)));
        for (auto& c : lowered)
            c = static_cast<char>(g_ascii_tolower(c));
        return { .valid = !startsWithBadProtocol(lowered) || isGoodData(lowered), .fileHref = {} };
    }
    // Absolute paths and host names are never files of the library.
    if (text.starts_with('/'))
        return {};
    return { .valid = true, .fileHref = encoded(text) };
}

Destination destinationOf(std::string_view written)
{
    if (written.find('&') == std::string_view::npos)
        return destination(unescaped(written));
    // Web addresses often hold "&"; after a scheme's colon an entity cannot change what the
    // link is, except in data addresses, whose media type decides.
    auto text = scriptTrimmed(written);
    std::size_t colon = 0;
    while (colon < text.size() && isProtocolCharacter(text[colon]))
        ++colon;
    if (colon == 0 || colon == text.size() || text[colon] != ':' || !isAsciiLetter(text[0]))
        throw Unsure {};
    std::string scheme(text.substr(0, colon + 1));
    for (auto& c : scheme)
        c = static_cast<char>(g_ascii_tolower(c));
    if (scheme == "data:")
        throw Unsure {};
    return { .valid = !startsWithBadProtocol(scheme), .fileHref = {} };
}

std::string normalizedLabel(std::string_view label)
{
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::string result;
    bool pendingSpace = false;
    for (char c : label) {
        if (static_cast<unsigned char>(c) >= 0x80)
            throw Unsure {};
        if (blank(c)) {
            pendingSpace = !result.empty();
            continue;
        }
        if (pendingSpace)
            result += ' ';
        pendingSpace = false;
        result += static_cast<char>(g_ascii_toupper(c));
    }
    return result;
}

}

std::optional<std::vector<std::string>> LinkScanner::fileLinks(std::string_view markdown)
{
    // The parser reads every line break as "\n" and a NUL as U+FFFD.
    // Every link to a file is an inline link, "](", or uses a definition, "]:".
    if (markdown.find("](") == std::string_view::npos && markdown.find("]:") == std::string_view::npos)
        return std::vector<std::string> {};
    std::string normalized;
    if (markdown.find('\r') != std::string_view::npos || markdown.find('\0') != std::string_view::npos) {
        normalized.reserve(markdown.size());
        for (std::size_t index = 0; index < markdown.size(); ++index) {
            char c = markdown[index];
            if (c == '\r') {
                normalized += '\n';
                if (index + 1 < markdown.size() && markdown[index + 1] == '\n')
                    ++index;
            } else if (c == '\0') {
                normalized += "\ufffd";
            } else {
                normalized += c;
            }
        }
        markdown = normalized;
    }
    try {
        std::vector<std::string> links;
        auto blocks = linkscan::scanBlocks(markdown);
        for (const auto& content : blocks.inlines)
            linkscan::scanInline(content, blocks.references, links);
        return links;
    } catch (const linkscan::Unsure&) {
        return std::nullopt;
    }
}

}
