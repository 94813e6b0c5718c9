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

    std::string dom = xss::chromiumDom(program, file, folder / "profile");
    xss::expectNoScriptRan(dom);
    for (const char* element : { "<svg", "<object", "<embed", "<link", "<meta http-equiv=\"refresh", "<base",
             "<video", "<audio", "<details", "<style>@import" })
        EXPECT_EQ(dom.find(element), std::string::npos) << element;
    EXPECT_EQ(server.connections(), 1) << "the page requested something";
}
