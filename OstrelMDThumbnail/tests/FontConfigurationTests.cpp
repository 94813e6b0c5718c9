/*
 * Checks that the configuration loadFontConfiguration makes current chooses the same fonts,
 * settings and fallback order as one that fontconfig loads on its own. The cache home points at a
 * temporary folder before the first load, so no earlier digest is found and the new one lands
 * there.
 */
#include "FontChoice.h"
#include "FontConfiguration.h"

#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

// The first start, without a digest yet.
TEST(FontConfiguration, ChoosesAsFontconfigsOwnStartDoes)
{
    TemporaryFolder cache;
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", cache.path());
    loadFontConfiguration();
    loadFontConfiguration();
    FcConfig* ours = FcConfigGetCurrent();
    ASSERT_NE(ours, nullptr);
    FcConfig* standard = FcInitLoadConfigAndFonts();
    ASSERT_NE(standard, nullptr);
    // Were both the same object, the comparisons below would hold whatever was loaded.
    ASSERT_NE(ours, standard);

    for (const char* name : { "sans-serif", "sans-serif:weight=bold", "monospace", "serif", "sans-serif:lang=ja",
             "sans-serif:lang=zh-cn", "sans-serif:lang=ar", "sans-serif:lang=he", "sans-serif:lang=ru",
             "monospace:lang=ko", "Helvetica", "Courier New" }) {
        SCOPED_TRACE(name);
        auto choice = choiceOf(ours, name);
        EXPECT_FALSE(choice.best.empty());
        EXPECT_EQ(choice, choiceOf(standard, name));
    }
    // Only this one belongs to the test; the current configuration stays with fontconfig.
    FcConfigDestroy(standard);
    EXPECT_TRUE(std::filesystem::exists(cache / "ostrelmd/thumbnail-fonts"));
}
