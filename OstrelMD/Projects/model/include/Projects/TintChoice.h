#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The eight colours of labels, stored by their raw names ("grey" with an e).
enum class TintChoice { red, orange, yellow, green, teal, blue, purple, grey };

namespace Tint {

// In declaration order.
inline constexpr std::array<TintChoice, 8> allCases { TintChoice::red, TintChoice::orange, TintChoice::yellow,
    TintChoice::green, TintChoice::teal, TintChoice::blue, TintChoice::purple, TintChoice::grey };

std::string_view rawValue(TintChoice tint);
// Exact match only: no trimming, no case folding.
std::optional<TintChoice> fromRawValue(std::string_view raw);
// The raw value with its first letter capitalised ("Red").
std::string title(TintChoice tint);
// The choice of a stored tint string; none for no string or one that names no choice.
std::optional<TintChoice> of(const std::optional<std::string>& raw);

}

}
