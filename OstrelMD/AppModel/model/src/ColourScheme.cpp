/*
 * Keeps one table of colour schemes and answers from a scheme's row: its stored text, title,
 * summary and light or dark palette. Those lookups go through info(), which indexes the table by
 * the enum's value, while the way back from text compares rawValue() of each listed scheme. The
 * system row has no palettes, so palette() returns nothing for it and callers must handle that.
 */
#include <AppModel/ColourScheme.h>

#include <cstdio>

namespace ostrel {

namespace {

struct SchemeInfo {
    std::string_view rawValue;
    std::string_view title;
    std::string_view summary;
    std::optional<Palette> light;
    std::optional<Palette> dark;
};

const SchemeInfo& info(ColourScheme scheme)
{
    static const std::array<SchemeInfo, 8> schemes { {
        { "system", "System", "The device's own colours", std::nullopt, std::nullopt },
        { "slate", "Slate", "Cool blue grey", Palette { 0x2E5A80, 0xE8EDF2, 0xF1F4F7, 0xF8FAFC, 0xFFFFFF },
            Palette { 0x7FAAD0, 0x1A2129, 0x1F2730, 0x232C36, 0x2C3642 } },
        { "paper", "Paper", "Warm cream, with burnt orange", Palette { 0xA4582A, 0xEFE8DC, 0xF6F1E8, 0xFBF8F2, 0xFFFFFF },
            Palette { 0xE09A62, 0x221D18, 0x28221C, 0x2D2620, 0x372F27 } },
        { "sage", "Sage", "Soft green", Palette { 0x3B7A57, 0xE6EEE7, 0xF0F5F0, 0xF8FBF7, 0xFFFFFF },
            Palette { 0x82C6A0, 0x18201B, 0x1D2620, 0x212B24, 0x2A362D } },
        { "ocean", "Ocean", "Clear teal", Palette { 0x0F7A8C, 0xE3EFF1, 0xEEF6F7, 0xF7FBFC, 0xFFFFFF },
            Palette { 0x5CC4D4, 0x152125, 0x19272B, 0x1D2D32, 0x25383E } },
        { "plum", "Plum", "Muted violet", Palette { 0x6F4C93, 0xEDE8F2, 0xF5F1F8, 0xFBF9FD, 0xFFFFFF },
            Palette { 0xBC9AE0, 0x1E1924, 0x231D2A, 0x272030, 0x30283A } },
        { "graphite", "Graphite", "Neutral grey, with coral", Palette { 0xCF5038, 0xEBEBEB, 0xF3F3F3, 0xFAFAFA, 0xFFFFFF },
            Palette { 0xFF7D5E, 0x151515, 0x1B1B1B, 0x1F1F1F, 0x292929 } },
        { "midnight", "Midnight", "Deep navy, with gold in the dark",
            Palette { 0x2D3C8C, 0xE7E9F3, 0xF1F2F8, 0xF9F9FC, 0xFFFFFF },
            Palette { 0xE4BA5C, 0x10142A, 0x141932, 0x181E3A, 0x212848 } },
    } };
    // The enum's value is the row number, so the rows must stand in the enum's order; nothing here
    // checks the bounds.
    return schemes[static_cast<std::size_t>(scheme)];
}

}

std::string_view rawValue(ColourScheme scheme)
{
    return info(scheme).rawValue;
}

std::optional<ColourScheme> colourSchemeFromRawValue(std::string_view text)
{
    for (auto scheme : allColourSchemes) {
        // The comparison is exact, letter case included: "Slate" does not match "slate".
        if (rawValue(scheme) == text)
            return scheme;
    }
    return std::nullopt;
}

std::string_view title(ColourScheme scheme)
{
    return info(scheme).title;
}

std::string_view summary(ColourScheme scheme)
{
    return info(scheme).summary;
}

std::optional<Palette> palette(ColourScheme scheme, bool dark)
{
    return dark ? info(scheme).dark : info(scheme).light;
}

std::string cssColour(Colour colour)
{
    // Room for "#", six digits and the closing NUL. The mask below holds the number to six digits,
    // and the zero padding writes 0x0F7A8C as "#0F7A8C".
    char text[8];
    std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(colour & 0xFFFFFF));
    return text;
}

}
