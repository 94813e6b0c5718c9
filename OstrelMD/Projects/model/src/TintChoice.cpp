/*
 * Converts tints to their stored names and back. The switch in `rawValue` is the one table: lookup
 * and titles are derived from it.
 */
#include <Projects/TintChoice.h>

namespace ostrel::Tint {

std::string_view rawValue(TintChoice tint)
{
    switch (tint) {
    case TintChoice::red:
        return "red";
    case TintChoice::orange:
        return "orange";
    case TintChoice::yellow:
        return "yellow";
    case TintChoice::green:
        return "green";
    case TintChoice::teal:
        return "teal";
    case TintChoice::blue:
        return "blue";
    case TintChoice::purple:
        return "purple";
    case TintChoice::grey:
        return "grey";
    }
    // Reached only by a value outside the enumerators above, such as one cast from a number.
    return "grey";
}

std::optional<TintChoice> fromRawValue(std::string_view raw)
{
    for (auto tint : allCases) {
        if (rawValue(tint) == raw)
            return tint;
    }
    return std::nullopt;
}

std::string title(TintChoice tint)
{
    std::string text(rawValue(tint));
    // Relies on every raw name starting with a lowercase ASCII letter: 'b' - 'a' + 'A' is 'B', so
    // "blue" becomes "Blue".
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::optional<TintChoice> of(const std::optional<std::string>& raw)
{
    if (!raw)
        return std::nullopt;
    return fromRawValue(*raw);
}

}
