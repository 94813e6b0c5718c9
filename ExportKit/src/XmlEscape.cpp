/*
 * Escapes UTF-8 text for XML content and attribute values, and drops what XML 1.0 cannot hold.
 * Both append functions run the loop in appendEscaped and differ only in the replacements they
 * pass; the functions that return a string call them on a fresh one. Ill-formed bytes and
 * forbidden characters vanish without an error, so the output can be shorter than the input.
 */
#include <ExportKit/XmlEscape.h>

#include "Utf8Private.h"

namespace ostrel {

namespace {

bool isXmlCharacter(char32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// Copies runs of plain ASCII at once; `escape` returns the replacement for a byte that needs
// one, or nullptr.
template<typename Escape>
void appendEscaped(std::string& out, std::string_view text, Escape escape)
{
    // Bytes from runStart up to i are accepted but not yet copied. A branch that replaces or drops
    // something must flush first and then move runStart past it, or the original bytes would be
    // copied too.
    std::size_t runStart = 0;
    std::size_t i = 0;
    auto flush = [&] { out.append(text.data() + runStart, i - runStart); };
    while (i < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte < 0x80) {
            if (const char* replacement = escape(byte)) {
                flush();
                out += replacement;
                runStart = ++i;
                continue;
            }
            ++i;
            continue;
        }
        const utf8::Decoded decoded = utf8::decode(text, i);
        if (!decoded.valid() || !isXmlCharacter(decoded.scalar)) {
            flush();
            // For an ill-formed sequence this skips one byte; a valid scalar that XML forbids is
            // skipped whole.
            i += decoded.length;
            runStart = i;
            continue;
        }
        // Only tab, line feed and carriage return get this far below 0x20. Text keeps them as they
        // are, while attributes replace them.
        if (decoded.scalar < 0x20) {
            if (const char* replacement = escape(byte)) {
                flush();
                out += replacement;
                runStart = ++i;
                continue;
            }
        }
        i += decoded.length;
    }
    flush();
}

}

void appendXmlText(std::string& out, std::string_view text)
{
    appendEscaped(out, text, [](unsigned char byte) -> const char* {
        switch (byte) {
        case '<': return "&lt;";
        case '>': return "&gt;";
        case '&': return "&amp;";
        default: return nullptr;
        }
    });
}

void appendXmlAttribute(std::string& out, std::string_view text)
{
    appendEscaped(out, text, [](unsigned char byte) -> const char* {
        switch (byte) {
        // A parser turns literal tabs and line breaks in an attribute value into spaces; character
        // references preserve them.
        case '\t': return "&#9;";
        case '\n': return "&#10;";
        case '\r': return "&#13;";
        case '"': return "&quot;";
        case '&': return "&amp;";
        case '\'': return "&apos;";
        case '<': return "&lt;";
        case '>': return "&gt;";
        default: return nullptr;
        }
    });
}

std::string xmlText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendXmlText(out, text);
    return out;
}

std::string xmlAttribute(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    appendXmlAttribute(out, text);
    return out;
}

}
