/*
 * Checks that localeRegion returns the part after the underscore, up to an encoding or modifier,
 * with its letter case kept, and nullopt when there is none.
 */
#include <PlatformKit/LocaleRegion.h>

#include <gtest/gtest.h>

namespace ostrel {

TEST(LocaleRegion, TerritoryOfALocaleName)
{
    struct Case {
        const char* locale;
        std::optional<std::string> region;
    };
    // "en_.UTF-8" has an underscore but nothing before the dot, which counts as no region.
    const Case cases[] = {
        { "en_US.UTF-8", "US" },
        { "de_DE@euro", "DE" },
        { "fr_CA", "CA" },
        { "es_mx.utf8", "mx" },
        { "en", std::nullopt },
        { "C", std::nullopt },
        { "C.UTF-8", std::nullopt },
        { "POSIX", std::nullopt },
        { "en_.UTF-8", std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(localeRegion(c.locale), c.region);
    }
}

}
