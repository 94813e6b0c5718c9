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

    std::string dom = xss::chromiumDom(program, file, folder / "profile");
    xss::expectNoScriptRan(dom);
    EXPECT_EQ(dom.find("ostrelmd-asset:"), std::string::npos);
    EXPECT_EQ(server.connections(), before) << "the page requested something";
}

}
}
