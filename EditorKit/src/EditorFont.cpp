/*
 * Turns a font choice into a family name and size by asking Fontconfig what the machine has.
 * Choices tied to a particular face are looked up by PostScript name, and the others by generic
 * family. When a lookup finds nothing, font() falls back to a broader family and in the end to the
 * bare generic name, so the family it returns is never empty. Raw values identify a choice in text
 * form, and titles are its readable names.
 */
#include <EditorKit/EditorFont.h>

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>

namespace ostrel {

namespace {

// allEditorFonts gives the choices in this order, and editorFontFromRawValue searches only here,
// so a font missing from the list cannot be read back.
constexpr std::array allFonts {
    EditorFont::sfMono, EditorFont::menlo, EditorFont::courier, EditorFont::system, EditorFont::newYork, EditorFont::charter,
};

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};

// Returns a copy because the string belongs to the pattern and is freed with it, which happens as
// the calling function returns.
std::string familyOf(FcPattern* pattern)
{
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family)
        return {};
    return reinterpret_cast<const char*>(family);
}

// Fontconfig's configuration is loaded once; later calls reuse it.
bool fontconfigReady()
{
    // A static local is initialized once even when threads race for it. A failure is remembered
    // too, and both lookups then return an empty name.
    static const bool ready = FcInit();
    return ready;
}

}

namespace fonts {

std::string resolvedFamily(std::string_view genericFamily)
{
    if (!fontconfigReady())
        return {};
    PatternPtr pattern(FcPatternCreate());
    // Fontconfig needs a terminated string, which a string_view does not promise.
    std::string name(genericFamily);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    // Both substitutions must come before FcFontMatch: they add the configured aliases and the
    // default values that the match relies on.
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match || result != FcResultMatch)
        return {};
    return familyOf(match.get());
}

std::string familyOfPostScriptName(std::string_view postScriptName)
{
    if (!fontconfigReady())
        return {};
    PatternPtr pattern(FcPatternCreate());
    std::string name(postScriptName);
    FcPatternAddString(pattern.get(), FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(name.c_str()));
    std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    // Unlike FcFontMatch, which settles for the closest font, FcFontList returns only fonts that
    // fit the pattern. A face that is not installed therefore gives an empty set, and font() can
    // choose the fallback itself.
    std::unique_ptr<FcFontSet, FontSetDeleter> set(FcFontList(nullptr, pattern.get(), objects.get()));
    if (!set || set->nfont == 0)
        return {};
    return familyOf(set->fonts[0]);
}

}

std::span<const EditorFont> allEditorFonts()
{
    return allFonts;
}

std::string_view rawValue(EditorFont font)
{
    switch (font) {
    case EditorFont::sfMono:
        return "sfMono";
    case EditorFont::menlo:
        return "menlo";
    case EditorFont::courier:
        return "courier";
    case EditorFont::system:
        return "system";
    case EditorFont::newYork:
        return "newYork";
    case EditorFont::charter:
        return "charter";
    }
    return "system";
}

std::optional<EditorFont> editorFontFromRawValue(std::string_view raw)
{
    for (auto font : allFonts) {
        if (rawValue(font) == raw)
            return font;
    }
    return std::nullopt;
}

std::string_view title(EditorFont font)
{
    switch (font) {
    case EditorFont::sfMono:
        return "SF Mono";
    case EditorFont::menlo:
        return "Menlo";
    case EditorFont::courier:
        return "Courier New";
    case EditorFont::system:
        return "System";
    case EditorFont::newYork:
        return "New York";
    case EditorFont::charter:
        return "Charter";
    }
    return "System";
}

PlatformFont font(EditorFont choice, double size)
{
    auto monospaced = [&] {
        auto family = fonts::resolvedFamily("monospace");
        return PlatformFont { family.empty() ? "monospace" : family, size };
    };
    auto system = [&] {
        auto family = fonts::resolvedFamily("sans-serif");
        return PlatformFont { family.empty() ? "sans-serif" : family, size };
    };
    // The fallback is passed as a callable, so its own lookup runs only when the named face is
    // missing. Without Menlo, for example, the choice ends in monospaced().
    auto named = [&](std::string_view postScriptName, auto fallback) {
        auto family = fonts::familyOfPostScriptName(postScriptName);
        return family.empty() ? fallback() : PlatformFont { family, size };
    };
    switch (choice) {
    case EditorFont::sfMono:
        return monospaced();
    case EditorFont::menlo:
        return named("Menlo-Regular", monospaced);
    case EditorFont::courier:
        return named("CourierNewPSMT", monospaced);
    case EditorFont::system:
        return system();
    case EditorFont::newYork: {
        auto family = fonts::resolvedFamily("serif");
        // Without a serif family this goes on to the sans-serif lookup, whose last resort is the
        // literal generic name.
        return family.empty() ? system() : PlatformFont { family, size };
    }
    case EditorFont::charter:
        return named("Charter-Roman", system);
    }
    return system();
}

}
