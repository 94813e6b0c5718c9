// The exported HTML of hostile markdown, opened in headless Chromium: no script runs and the
// page asks for nothing, since everything it shows is inlined.
#include <RenderKit/ExportRenderer.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include "../../tests/interop/XssCorpus.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <regex>

namespace ostrel {
namespace {

TEST(ExportedHtmlInChromium, RunsNothingAndRequestsNothing)
{
    gchar* chromium = g_find_program_in_path("chromium");
    if (!chromium)
        GTEST_SKIP() << "chromium is not installed";
    std::string program = chromium;
    g_free(chromium);
    gtk_init();

    xss::CountingServer server;
    testing::TemporaryFolder folder;
    folder.write("pic.png", "not a picture");
    std::string page;
    {
        ExportRenderer renderer([&](const std::filesystem::path&) { return std::optional(folder.path()); }, true);
        std::optional<Outcome<std::string>> outcome;
        auto exportPage = [&]() -> Task<std::string> {
            ReaderDocument document { xss::corpus(server.port()) + "\n![local](pic.png)\n", "x", folder / "doc.md" };
            co_await renderer.load(std::move(document), std::chrono::seconds(30));
            co_return co_await renderer.html("</title><script>document.title='PWNED'</script>");
        };
        startDetached(exportPage(), [&](Outcome<std::string> result) { outcome.emplace(std::move(result)); });
        ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 10000000, std::chrono::seconds(90)));
        page = std::move(*outcome).value();
        renderer.close();
    }
    // Remote images of the corpus are plain HTTP: never fetched for the file.
    int before = server.connections();
    auto file = folder.write("export.html", page);

    std::string profile = "--user-data-dir=" + (folder / "profile").string();
    std::string url = "file://" + file.string();
    const char* argv[] = { program.c_str(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--disable-extensions", profile.c_str(), "--virtual-time-budget=3000", "--dump-dom", url.c_str(), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    ASSERT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr,
        &out, nullptr, &status, &error))
        << (error ? error->message : "");
    std::string dom = out ? out : "";
    g_free(out);

    ASSERT_NE(dom.find("reading-column"), std::string::npos) << "the page did not load:\n" << dom.substr(0, 500);
    EXPECT_EQ(dom.find("PWNED</title>"), std::string::npos);
    EXPECT_EQ(dom.find("<title>PWNED"), std::string::npos);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<iframe"), std::string::npos);
    EXPECT_EQ(dom.find("ostrelmd-asset:"), std::string::npos);
    std::regex handlerAttribute(R"(<[A-Za-z][^>]*\son[a-z]+\s*=)");
    std::smatch match;
    EXPECT_FALSE(std::regex_search(dom, match, handlerAttribute)) << match.str();
    EXPECT_EQ(server.connections(), before) << "the page requested something";
}

}
}
