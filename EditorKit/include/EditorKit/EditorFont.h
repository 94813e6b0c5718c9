#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The user's typeface for the markdown source editor.
enum class EditorFont { sfMono, menlo, courier, system, newYork, charter };

// A font as the text views take it: an installed family at a point size, with traits added by
// styling (a bold heading, an italic emphasis, both for an emphasised strong run).
struct PlatformFont {
    std::string family;
    double size = 13;
    bool bold = false;
    bool italic = false;

    PlatformFont withBold() const
    {
        auto copy = *this;
        copy.bold = true;
        return copy;
    }
    PlatformFont withItalic() const
    {
        auto copy = *this;
        copy.italic = true;
        return copy;
    }
    friend bool operator==(const PlatformFont&, const PlatformFont&) = default;
};

std::span<const EditorFont> allEditorFonts();
std::string_view rawValue(EditorFont font);
// Case-sensitive; empty for any other string.
std::optional<EditorFont> editorFontFromRawValue(std::string_view raw);
// The name shown to the user.
std::string_view title(EditorFont font);

// The installed font for the choice, found through fontconfig; never fails. Named faces that are not
// installed fall back to the monospaced system font (monospaced choices) or the system font.
PlatformFont font(EditorFont font, double size);

// Lookups the mapping is built from; public so the fallbacks can be checked.
namespace fonts {
// The family fontconfig picks for a generic name ("monospace", "sans-serif", "serif"); empty when
// fontconfig has no font at all.
std::string resolvedFamily(std::string_view genericFamily);
// The family of the installed font with this PostScript name, or empty.
std::string familyOfPostScriptName(std::string_view postScriptName);
}

}
