#pragma once

#include "FileStamp.h"

#include <fontconfig/fontconfig.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What drawing a thumbnail needs of the user's font configuration, written as a small fontconfig
// configuration of its own, with stamps of the files the full one was read from.
//
// Reading the full configuration (some forty XML files) costs a thumbnailer about as much as
// everything else it does together. The digest keeps what decides the thumbnail: the font
// folders and caches; for each family the drawing asks for, in the default language and in each
// language where they differ, the families the full configuration's rules make of it, with their
// bindings (only those some installed font has: the others rank no font); and the settings the
// rules give every pattern (antialiasing, hinting, subpixel order and so on). Fontconfig then
// ranks the fonts exactly as with the full configuration. Not kept: rules that look at more of
// the pattern than its family and language, and rules that act on single fonts after matching
// (the drawing turns hinting off itself).
class FontDigest {
public:
    // The families ThumbnailDrawing draws with.
    static const std::vector<std::string>& families();
    // The default language and each script's sample language: every language Pango puts into a
    // pattern. Sorted, without repeats.
    static std::vector<std::string> languages();
    // What else decides the configuration read: the fontconfig version, its environment
    // variables and the default language.
    static std::string environmentKey();

    // From a configuration read in full. None when a path cannot be written down (a line break
    // in it).
    static std::optional<FontDigest> make(FcConfig* full, const std::vector<std::string>& languages,
        std::string environmentKey);

    // The fontconfig configuration to parse in place of the full one.
    const std::string& configuration() const { return m_configuration; }
    // True while the environment key is the same and no stamped file or folder has changed.
    bool current(std::string_view environmentKey) const;

    std::string text() const;
    // None for anything text() did not write.
    static std::optional<FontDigest> parse(std::string_view text);

private:
    std::string m_environmentKey;
    std::vector<FileStamp> m_stamps;
    std::string m_configuration;
};

}
