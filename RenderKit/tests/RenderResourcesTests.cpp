/*
 * Checks where the web files and licence texts are found: among the built resources, or in the
 * folder an environment variable names for the length of a scope.
 */
#include <RenderKit/RenderResources.h>

#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel {
namespace {

using ostrel::testing::ScopedEnvironment;

TEST(RenderResources, FindsTheBuiltResources)
{
    auto web = RenderResources::webRoot();
    ASSERT_TRUE(web.has_value());
    for (const char* name : { "ostrel-render.js", "reader.css", "highlight.css", "vendor/markdown-it.min.js",
             "vendor/highlight.min.js", "vendor/mermaid.min.js", "vendor/purify.min.js" })
        EXPECT_TRUE(std::filesystem::is_regular_file(*web / name)) << name;
    auto licenses = RenderResources::licenses();
    ASSERT_TRUE(licenses.has_value());
    for (const char* name : { "markdown-it.txt", "highlight.js.txt", "dompurify.txt", "dompurify-mpl.txt", "mermaid.txt" })
        EXPECT_TRUE(std::filesystem::is_regular_file(*licenses / name)) << name;
    EXPECT_EQ(RenderKit::name, "RenderKit");
}

TEST(RenderResources, EnvironmentOverride)
{
    ostrel::testing::TemporaryFolder folder;
    {
        ScopedEnvironment override(RenderResources::environmentVariable, folder.path().string());
        // The override folder exists but has no "Web" in it, and the lookup gives nothing instead
        // of turning to the built resources. Each part is looked for by itself and afresh on each
        // call, so "Web" is found as soon as it is created while the licences stay missing.
        EXPECT_EQ(RenderResources::webRoot(), std::nullopt);
        EXPECT_EQ(RenderResources::licenses(), std::nullopt);
        std::filesystem::create_directories(folder / "Web");
        EXPECT_EQ(RenderResources::webRoot(), folder / "Web");
        EXPECT_EQ(RenderResources::licenses(), std::nullopt);
    }
    {
        // An override that names a folder which does not exist gives no folder at all.
        ScopedEnvironment override(RenderResources::environmentVariable, (folder / "missing").string());
        EXPECT_EQ(RenderResources::folder(), std::nullopt);
    }
}

}
}
