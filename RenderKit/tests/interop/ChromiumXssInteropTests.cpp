// Preview pages built from hostile markdown, loaded in headless Chromium: no script may run and
// nothing may be requested. Requests go to a loopback server that counts them.
#include <RenderKit/QuickLookPage.h>
#include <RenderKit/ScriptRenderer.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include "XssCorpus.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace ostrel;

using xss::CountingServer;
using xss::corpus;

TEST(ChromiumXss, PreviewPageRunsNothingAndRequestsNothing)
{
    gchar* chromium = g_find_program_in_path("chromium");
    if (!chromium)
        GTEST_SKIP() << "chromium is not installed";
    std::string program = chromium;
    g_free(chromium);

    CountingServer server;
    ostrel::testing::TemporaryFolder folder;
    ScriptRenderer renderer;
    auto page = QuickLookPage::html(corpus(server.port()), "</title><script>document.title='PWNED'</script>", renderer);
    auto file = folder.write("page.html", page);

    // The server must be reachable, or a silent zero would prove nothing.
    {
        int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(server.port()));
        ASSERT_EQ(connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        close(probe);
    }
    for (int wait = 0; wait < 50 && server.connections() < 1; ++wait)
        g_usleep(20000);
    ASSERT_EQ(server.connections(), 1);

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
    // Text is serialised with "<" escaped, so a literal "<" opens a real element.
    std::regex handlerAttribute(R"(<[A-Za-z][^>]*\son[a-z]+\s*=)");
    std::smatch match;
    EXPECT_FALSE(std::regex_search(dom, match, handlerAttribute)) << match.str();
    for (const char* element : { "<svg", "<object", "<embed", "<link", "<meta http-equiv=\"refresh", "<base",
             "<video", "<audio", "<details", "<style>@import" })
        EXPECT_EQ(dom.find(element), std::string::npos) << element;
    EXPECT_EQ(server.connections(), 1) << "the page requested something";
}
