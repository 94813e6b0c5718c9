/*
 * Lower-cases, case-folds and trims text with GLib, for comparing and checking label names. Text
 * that is not valid UTF-8 still gets through: lowered copies the bad bytes and goes on, folded
 * returns the text as it is, and trimmed strips only ASCII white space.
 */
#include "LabelText.h"

#include <glib.h>

#include <memory>

namespace ostrel::labeltext {

namespace {

// Strings allocated by GLib have to be released with g_free, not delete.
struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};

// GLib needs valid UTF-8; anything else is compared byte for byte.
template<typename Transform>
std::string transformed(std::string_view text, Transform transform)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return std::string(text);
    std::unique_ptr<gchar, GFreeDeleter> result(transform(text.data(), static_cast<gssize>(text.size())));
    return result ? std::string(result.get()) : std::string(text);
}

bool isSpace(gunichar character)
{
    return g_unichar_isspace(character) || character == 0x85 || character == 0x2028 || character == 0x2029;
}

}

std::string lowered(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    const char* position = text.data();
    const char* end = position + text.size();
    while (position < end) {
        gunichar character = g_utf8_get_char_validated(position, end - position);
        // GLib returns -1 for an invalid sequence and -2 for an incomplete one. One byte is copied
        // and decoding resumes at the next, so the loop always advances.
        if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
            result += *position++;
            continue;
        }
        // g_unichar_to_utf8 may need up to six bytes and adds no terminator, hence the explicit
        // length.
        char buffer[6];
        result.append(buffer, static_cast<std::size_t>(g_unichar_to_utf8(g_unichar_tolower(character), buffer)));
        position = g_utf8_next_char(position);
    }
    return result;
}

std::string folded(std::string_view text)
{
    return transformed(text, [](const gchar* data, gssize length) { return g_utf8_casefold(data, length); });
}

std::string trimmed(std::string_view text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        auto first = text.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string_view::npos)
            return {};
        auto last = text.find_last_not_of(" \t\r\n\v\f");
        return std::string(text.substr(first, last - first + 1));
    }
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && isSpace(g_utf8_get_char(begin)))
        begin = g_utf8_next_char(begin);
    // Stepping back is only allowed while end is beyond begin. Text made up of white space has
    // already met end in the loop above and gives an empty string.
    while (end > begin) {
        const char* previous = g_utf8_prev_char(end);
        if (!isSpace(g_utf8_get_char(previous)))
            break;
        end = previous;
    }
    return std::string(begin, end);
}

}
