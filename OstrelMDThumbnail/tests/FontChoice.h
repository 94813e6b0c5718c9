#pragma once

#include <fontconfig/fontconfig.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace ostrel::testing {

struct PatternDestroy {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

inline std::string unparsed(FcPattern* pattern)
{
    FcChar8* text = FcNameUnparse(pattern);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    FcStrFree(text);
    return result;
}

// The best match with everything the configuration edits into it (hinting, antialiasing and so
// on), and the fallback order that text of other scripts is drawn from: trimmed to the fonts that
// add characters, and whole.
struct Choice {
    std::string best;
    std::vector<std::string> order;
    std::vector<std::string> whole;

    friend bool operator==(const Choice&, const Choice&) = default;
    friend void PrintTo(const Choice& choice, std::ostream* out)
    {
        *out << choice.best << "\n trimmed:";
        for (const auto& file : choice.order)
            *out << " " << file;
        *out << "\n whole:";
        for (const auto& file : choice.whole)
            *out << " " << file;
    }
};

// `pattern` as the caller asks, before the configuration's rules.
inline Choice choiceOf(FcConfig* config, Pattern pattern)
{
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    Choice choice;
    FcResult result = FcResultNoMatch;
    if (Pattern match { FcFontMatch(config, pattern.get(), &result) })
        choice.best = unparsed(match.get());
    for (FcBool trim : { FcTrue, FcFalse }) {
        auto& files = trim ? choice.order : choice.whole;
        if (FcFontSet* sorted = FcFontSort(config, pattern.get(), trim, nullptr, &result)) {
            for (int index = 0; index < sorted->nfont; ++index) {
                FcChar8* file = nullptr;
                int face = 0;
                FcPatternGetString(sorted->fonts[index], FC_FILE, 0, &file);
                FcPatternGetInteger(sorted->fonts[index], FC_INDEX, 0, &face);
                files.push_back(std::string(file ? reinterpret_cast<const char*>(file) : "") + "#" + std::to_string(face));
            }
            FcFontSetDestroy(sorted);
        }
    }
    return choice;
}

inline Choice choiceOf(FcConfig* config, const char* name)
{
    return choiceOf(config, Pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name))));
}

}
