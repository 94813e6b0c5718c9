#include "FontConfiguration.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

struct PatternDestroy {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDestroy>;

Pattern prepared(FcConfig* config, const char* name)
{
    Pattern pattern(FcNameParse(reinterpret_cast<const FcChar8*>(name)));
    FcConfigSubstitute(config, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

std::string unparsed(FcPattern* pattern)
{
    FcChar8* text = FcNameUnparse(pattern);
    std::string result = text ? reinterpret_cast<const char*>(text) : "";
    FcStrFree(text);
    return result;
}

// The best match with everything the configuration edits into it (hinting, antialiasing and so
// on), and the whole fallback order that text of other scripts is drawn from.
struct Choice {
    std::string best;
    std::vector<std::string> order;

    friend bool operator==(const Choice&, const Choice&) = default;
};

Choice choiceOf(FcConfig* config, const char* name)
{
    auto pattern = prepared(config, name);
    Choice choice;
    FcResult result = FcResultNoMatch;
    if (Pattern match { FcFontMatch(config, pattern.get(), &result) })
        choice.best = unparsed(match.get());
    if (FcFontSet* sorted = FcFontSort(config, pattern.get(), FcTrue, nullptr, &result)) {
        for (int index = 0; index < sorted->nfont; ++index) {
            FcChar8* file = nullptr;
            int face = 0;
            FcPatternGetString(sorted->fonts[index], FC_FILE, 0, &file);
            FcPatternGetInteger(sorted->fonts[index], FC_INDEX, 0, &face);
            choice.order.push_back(std::string(file ? reinterpret_cast<const char*>(file) : "") + "#" + std::to_string(face));
        }
        FcFontSetDestroy(sorted);
    }
    return choice;
}

}

TEST(FontConfiguration, ChoosesAsFontconfigsOwnStartDoes)
{
    loadFontConfiguration();
    loadFontConfiguration();
    FcConfig* ours = FcConfigGetCurrent();
    ASSERT_NE(ours, nullptr);
    FcConfig* standard = FcInitLoadConfigAndFonts();
    ASSERT_NE(standard, nullptr);
    ASSERT_NE(ours, standard);

    for (const char* name : { "sans-serif", "sans-serif:weight=bold", "monospace", "serif", "sans-serif:lang=ja",
             "sans-serif:lang=zh-cn", "sans-serif:lang=ar", "sans-serif:lang=he", "sans-serif:lang=ru",
             "monospace:lang=ko", "Helvetica", "Courier New" }) {
        SCOPED_TRACE(name);
        auto choice = choiceOf(ours, name);
        EXPECT_FALSE(choice.best.empty());
        EXPECT_EQ(choice, choiceOf(standard, name));
    }
    FcConfigDestroy(standard);
}
