#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ostrel {

// The kind of typewriter sound a key stroke makes.
enum class KeySound { key, space, returnKey, deleteKey };

inline constexpr std::array<KeySound, 4> allKeySounds { KeySound::key, KeySound::space, KeySound::returnKey, KeySound::deleteKey };

// The sound of one insertion (UTF-8), counted in user-perceived characters: one space, one line
// break (LF, CR or CR LF) or one other character; nothing for no character or several.
std::optional<KeySound> keySoundForTyped(std::string_view text);

}
