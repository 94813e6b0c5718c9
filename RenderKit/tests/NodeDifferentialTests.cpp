// The same renderer script under node and under our engine binding must agree on every CommonMark
// example and on the texts most likely to break a binding: NUL bytes, surrogate pairs, long input.
// Link targets must also be exactly those stock markdown-it finds, whichever way the script
// validates link candidates.
#include <RenderKit/RenderResources.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <glib.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

using namespace ostrel;

namespace {

// Gives the headings the shape the node script writes, so that the two lists can be compared as
// JSON values, whatever the order of the keys.
nlohmann::json headingsJSON(const std::vector<RenderedHeading>& headings)
{
    // An explicit array, because a default json is null and null does not equal the [] expected
    // for a text without headings.
    auto list = nlohmann::json::array();
    for (const auto& heading : headings)
        list.push_back({ { "level", heading.level }, { "text", heading.text }, { "id", heading.id }, { "line", heading.line } });
    return list;
}

}

// Node runs first and writes its answers for every case to a file; the same inputs are then
// replayed through ScriptRenderer in this process and compared one by one.
TEST(NodeDifferential, CommonMarkExamplesAgree)
{
    const char* source = std::getenv("OSTREL_SOURCE_DIR");
    if (!source)
        source = OSTREL_TEST_SOURCE_DIR;
    auto script = std::filesystem::path(source) / "RenderKit/tests/node/render-node.js";
    auto webRoot = RenderResources::webRoot();
    ASSERT_TRUE(webRoot.has_value());

    ostrel::testing::TemporaryFolder folder;
    auto output = folder / "cases.json";
    // These strings must outlive the spawn, since argv holds only pointers into them.
    std::string scriptPath = script.string();
    std::string webRootPath = webRoot->string();
    std::string outputPath = output.string();
    const char* argv[] = { "node", scriptPath.c_str(), webRootPath.c_str(), "cases", outputPath.c_str(), nullptr };
    gchar* errors = nullptr;
    gint status = 0;
    GError* error = nullptr;
    // True here means only that node was started. How it ended is in status, checked below with
    // its error output as the message.
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr,
        GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL), nullptr, nullptr, nullptr, &errors, &status, &error))
        << (error ? error->message : "");
    std::string errorText = errors ? errors : "";
    g_free(errors);
    ASSERT_TRUE(g_spawn_check_wait_status(status, nullptr)) << errorText;

    std::ifstream stream(output);
    auto cases = nlohmann::json::parse(stream);
    // Without a floor, a nearly empty case file would pass with next to nothing compared.
    ASSERT_GT(cases.size(), 1000u);

    ScriptRenderer renderer;
    int mismatches = 0;
    for (size_t index = 0; index < cases.size(); ++index) {
        const auto& entry = cases[index];
        std::string markdown = entry["markdown"];
        int lineOffset = entry["lineOffset"];
        SCOPED_TRACE("case " + std::to_string(index) + ": " + markdown.substr(0, 80));

        // Each key names both the answers in the entry and the raw HTML mode they were made with.
        for (auto [key, mode] : { std::pair { "allow", ScriptRenderer::RawHTML::allow },
                 std::pair { "escape", ScriptRenderer::RawHTML::escape } }) {
            auto output = renderer.render(markdown, lineOffset, mode);
            const auto& expected = entry[key];
            bool same = output.html == expected["html"] && headingsJSON(output.headings) == expected["headings"]
                && output.mermaidCount == expected["mermaidCount"];
            EXPECT_TRUE(same) << key << " differs";
            mismatches += !same;
        }
        // The entry holds its tokens as a string of JSON, so both sides are parsed and spacing or
        // key order does not count.
        bool sameTokens = nlohmann::json::parse(renderer.tokens(markdown)) == nlohmann::json::parse(std::string(entry["tokens"]));
        EXPECT_TRUE(sameTokens) << "tokens differ";
        auto links = renderer.links(markdown);
        bool sameLinks = nlohmann::json(links) == entry["links"];
        EXPECT_TRUE(sameLinks) << "links differ";
        // The check above compares two runs of one script, so a mistake made in both passes it;
        // this one catches that.
        bool stockLinks = nlohmann::json(links) == entry["stockLinks"];
        EXPECT_TRUE(stockLinks) << "links differ from stock markdown-it";
        mismatches += !sameTokens + !sameLinks + !stockLinks;
        // Looked at once per case, and a case can add up to five: three cases that differ in
        // everything count 5, 10, 15, and the test stops after the third.
        if (mismatches > 10)
            FAIL() << "giving up after 10 differences";
    }
}
