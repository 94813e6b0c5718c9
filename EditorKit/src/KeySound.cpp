/*
 * Picks the sound for one typed grapheme; CR LF is a single grapheme, so it passes as a return.
 */
#include <EditorKit/KeySound.h>

#include <PlatformKit/Text.h>

namespace ostrel {

std::optional<KeySound> keySoundForTyped(std::string_view text)
{
    if (graphemeCount(text) != 1)
        return std::nullopt;
    if (text == " ")
        return KeySound::space;
    if (text == "\n" || text == "\r" || text == "\r\n")
        return KeySound::returnKey;
    return KeySound::key;
}

}
