/*
 * Checks that a font digest can stand in for the full fontconfig configuration it was made from.
 * Each test builds a private configuration that includes the system's, loads it in full and makes
 * a digest of it. The digest is then loaded as a configuration and compared choice by choice,
 * written out and parsed back, damaged, or asked whether it is still current after a change. The
 * key given to make must be given again to current, since it stands for the environment the digest
 * was made in.
 */
#include "FontChoice.h"
#include "FontDigest.h"

#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

struct ConfigDestroy {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};
using Config = std::unique_ptr<FcConfig, ConfigDestroy>;

// Starts from an empty configuration instead of the process's current one, so the result depends
// on this file and what it includes. The fonts are built last, because the font folders are known
// only after parsing.
Config fullFrom(const std::filesystem::path& file)
{
    Config config(FcConfigCreate());
    EXPECT_TRUE(FcConfigParseAndLoad(config.get(), reinterpret_cast<const FcChar8*>(file.c_str()), FcTrue));
    EXPECT_TRUE(FcConfigBuildFonts(config.get()));
    return config;
}

Config fromDigest(const FontDigest& digest)
{
    // Loaded from memory by the same steps as fullFrom, so a difference in the choices comes from
    // the digest's content and not from the way it was loaded.
    Config config(FcConfigCreate());
    EXPECT_TRUE(FcConfigParseAndLoadFromMemory(config.get(),
        reinterpret_cast<const FcChar8*>(digest.configuration().c_str()), FcTrue));
    EXPECT_TRUE(FcConfigBuildFonts(config.get()));
    return config;
}

// Asks by separate family, language and weight values instead of a parsed name, then hands the
// pattern over to the shared choiceOf, which applies the configuration's rules and frees it.
Choice choiceOf(FcConfig* config, const std::string& family, const std::string& language, int weight)
{
    Pattern pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    return ostrel::testing::choiceOf(config, std::move(pattern));
}

// A configuration of our own that reads the system's, so that the test can change files the
// digest was made from.
struct OwnConfiguration {
    TemporaryFolder folder;
    // Where the user's own configuration would be ($XDG_CONFIG_HOME).
    TemporaryFolder userConfig;
    // A font folder of its own.
    TemporaryFolder fonts;
    // Written while the members are initialised, in the order they are declared: folder and fonts
    // must stay above this one, as its text and place come from them.
    std::filesystem::path file = folder.write("fonts.conf",
        "<?xml version=\"1.0\"?>\n<fontconfig><include ignore_missing=\"yes\">/etc/fonts/fonts.conf</include><dir>"
            + fonts.path().string() + "</dir></fontconfig>\n");
};

}

// What the thumbnail asks for, in every language Pango may ask it in: the digest chooses the same
// font, with the same settings, and falls back through the same fonts in the same order.
TEST(FontDigest, ChoosesAsTheFullConfigurationForWhatTheThumbnailDraws)
{
    OwnConfiguration own;
    auto full = fullFrom(own.file);
    auto languages = FontDigest::languages();
    // Made for the whole list of languages that is then walked below, so each choice compared is
    // one the digest was asked to cover.
    auto digest = FontDigest::make(full.get(), languages, "key");
    ASSERT_TRUE(digest.has_value());
    auto small = fromDigest(*digest);
    ASSERT_FALSE(languages.empty());
    for (const auto& family : FontDigest::families()) {
        for (const auto& language : languages) {
            for (int weight : { FC_WEIGHT_REGULAR, FC_WEIGHT_BOLD }) {
                SCOPED_TRACE(family + " " + language + " " + std::to_string(weight));
                auto expected = choiceOf(full.get(), family, language, weight);
                // Two empty choices would compare equal, so the full configuration must first be
                // seen to find a font.
                EXPECT_FALSE(expected.best.empty());
                EXPECT_EQ(choiceOf(small.get(), family, language, weight), expected);
            }
        }
    }
}

TEST(FontDigest, ReadsBackWhatItWrites)
{
    OwnConfiguration own;
    auto full = fullFrom(own.file);
    // The key has spaces, a semicolon and an equals sign, which must come through writing and
    // parsing unchanged for current to accept it below.
    auto digest = FontDigest::make(full.get(), { "en" }, "fontconfig 1; language=en");
    ASSERT_TRUE(digest.has_value());
    auto read = FontDigest::parse(digest->text());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->configuration(), digest->configuration());
    EXPECT_EQ(read->text(), digest->text());
    EXPECT_TRUE(read->current("fontconfig 1; language=en"));
}

// Anything else than a whole digest is no digest: the full configuration is read instead.
TEST(FontDigest, RefusesTextItDidNotWrite)
{
    OwnConfiguration own;
    auto full = fullFrom(own.file);
    auto text = FontDigest::make(full.get(), { "en" }, "key")->text();
    // The marker is 15 characters long with its two line breaks. A cut at +1 therefore ends before
    // the word "configuration", and a cut at +15 ends right after its line, with no configuration
    // following.
    auto configurationAt = text.find("\nconfiguration\n");
    ASSERT_NE(configurationAt, std::string::npos);
    // In order: nothing at all, a foreign first line, another format number, the two cuts, no
    // environment line, a stamp with a letter for a number, a stamp without a path, and an unknown
    // line.
    const std::string cases[] = {
        "",
        "not a digest\n",
        "ostrelmd font digest 2\n" + text.substr(text.find('\n') + 1),
        text.substr(0, configurationAt + 1),
        text.substr(0, configurationAt + 15),
        "ostrelmd font digest 1\nstamp 1 2 3 4 5 /x\nconfiguration\n<fontconfig/>\n",
        "ostrelmd font digest 1\nenvironment key\nstamp 1 x 3 4 5 /x\nconfiguration\n<fontconfig/>\n",
        "ostrelmd font digest 1\nenvironment key\nstamp 1 2 3 4 5\nconfiguration\n<fontconfig/>\n",
        "ostrelmd font digest 1\nenvironment key\nsomething else\nconfiguration\n<fontconfig/>\n",
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(FontDigest::parse(bad).has_value());
    }
}

// A change to any file the configuration was read from, a file added beside them, a user
// configuration that appears, or another environment makes the digest stale.
TEST(FontDigest, IsStaleOnceWhatItWasMadeFromChanges)
{
    struct Case {
        const char* name;
        std::function<void(const OwnConfiguration&)> change;
        const char* key;
    };
    const Case cases[] = {
        { "nothing", [](const OwnConfiguration&) {}, "key" },
        { "a user configuration", [](const OwnConfiguration& own) {
             own.userConfig.write("fontconfig/fonts.conf", "<fontconfig/>");
         }, "key" },
        { "another environment", [](const OwnConfiguration&) {}, "other key" },
        { "the file rewritten", [](const OwnConfiguration& own) {
             std::ofstream(own.file, std::ios::app) << "<!-- -->\n";
         }, "key" },
        { "the file touched", [](const OwnConfiguration& own) {
             // Access time becomes now and modification time 12345 seconds after the epoch. The
             // content and length stay as they were, so only the times can give the change away.
             struct timespec times[2] = { { 0, UTIME_NOW }, { 12345, 0 } };
             ASSERT_EQ(utimensat(AT_FDCWD, own.file.c_str(), times, 0), 0);
         }, "key" },
        { "a file added beside it", [](const OwnConfiguration& own) { own.folder.write("local.conf", "<fontconfig/>"); }, "key" },
        { "a font added", [](const OwnConfiguration& own) { own.fonts.write("new.ttf", "not really a font"); }, "key" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // New folders for each case, so that one case's change cannot make the next one's digest
        // stale.
        OwnConfiguration own;
        // Set before the configuration is loaded and kept until after the last check, so that
        // loading, making and checking see the same user folder.
        ScopedEnvironment config("XDG_CONFIG_HOME", own.userConfig.path());
        auto full = fullFrom(own.file);
        auto digest = FontDigest::make(full.get(), { "en" }, "key");
        ASSERT_TRUE(digest.has_value());
        // Current before the change, so a refusal afterwards is due to the change alone.
        ASSERT_TRUE(digest->current("key"));
        c.change(own);
        EXPECT_EQ(digest->current(c.key), std::string(c.name) == "nothing");
    }
}
