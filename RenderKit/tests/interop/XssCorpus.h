#pragma once

// Hostile markdown for pages opened in a real browser, and a loopback server that counts the
// connections such a page makes. Shared by the browser tests of the preview and of exports.
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace ostrel::xss {

// Accepts loopback connections and counts them until stopped.
class CountingServer {
public:
    CountingServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_socket, 16);
        m_thread = std::thread([this] {
            while (!m_stop) {
                pollfd descriptor { m_socket, POLLIN, 0 };
                if (poll(&descriptor, 1, 100) <= 0)
                    continue;
                int client = accept(m_socket, nullptr, nullptr);
                if (client < 0)
                    continue;
                ++m_connections;
                const char reply[] = "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n";
                (void)!write(client, reply, sizeof reply - 1);
                close(client);
            }
        });
    }
    ~CountingServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    int port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_connections { 0 };
    std::thread m_thread;
};

inline std::string corpus(int port)
{
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    const std::string marker = "document.title='PWNED'";
    return "---\ntitle: <script>" + marker + "</script>\n\"<img src=x onerror=" + marker + ">\": [\"<svg onload=" + marker
        + ">\"]\n---\n"
          "# <script>" + marker + "</script>\n\n"
          "<script>" + marker + "</script>\n\n"
          "<img src=x onerror=\"" + marker + "\">\n\n"
          "<svg onload=\"" + marker + "\"><script>" + marker + "</script></svg>\n\n"
          "<iframe src=\"" + base + "/frame\"></iframe>\n\n"
          "<link rel=stylesheet href=\"" + base + "/css\">\n\n"
          "<meta http-equiv=\"refresh\" content=\"0;url=" + base + "/refresh\">\n\n"
          "<style>@import url(" + base + "/import);</style>\n\n"
          "<object data=\"" + base + "/object\"></object><embed src=\"" + base + "/embed\">\n\n"
          "<base href=\"" + base + "/\">\n\n"
          "![remote](" + base + "/image.png) ![svg](data:image/svg+xml,%3Csvg%20onload%3D%22alert(1)%22%3E)\n\n"
          "[js](javascript:" + marker + ") [data](data:text/html,<script>" + marker + "</script>) "
          "<javascript:" + marker + ">\n\n"
          "[x](\"onmouseover=\"" + marker + ") <a href=\"#\" onclick=\"" + marker + "\">a</a>\n\n"
          "```\"><script>" + marker + "</script>\ncode\n```\n\n"
          "```mermaid\ngraph TD\n  A[\"<img src=x onerror=" + marker + ">\"]\n```\n\n"
          "<details open ontoggle=\"" + marker + "\"><summary>s</summary></details>\n\n"
          "<video><source onerror=\"" + marker + "\"></video> <audio src=\"" + base + "/audio\"></audio>\n\n"
          "<div style=\"background:url(" + base + "/bg)\">styled</div>\n";
}

// The DOM a headless Chromium builds from `file`, after up to 3 s of page time; its profile
// lives in `profile`. Empty when Chromium could not be run.
inline std::string chromiumDom(const std::string& program, const std::filesystem::path& file,
    const std::filesystem::path& profile)
{
    std::string profileArgument = "--user-data-dir=" + profile.string();
    std::string url = "file://" + file.string();
    const char* argv[] = { program.c_str(), "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
        "--disable-extensions", profileArgument.c_str(), "--virtual-time-budget=3000", "--dump-dom", url.c_str(), nullptr };
    gchar* out = nullptr;
    gint status = 0;
    GError* error = nullptr;
    bool ran = g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
        nullptr, &status, &error);
    EXPECT_TRUE(ran) << (error ? error->message : "");
    if (error)
        g_error_free(error);
    std::string dom = out ? out : "";
    g_free(out);
    return dom;
}

// What no page made from the corpus may hold once a browser has run it: the corpus's own
// title change, scripts, frames, or event-handler attributes.
inline void expectNoScriptRan(const std::string& dom)
{
    ASSERT_NE(dom.find("reading-column"), std::string::npos) << "the page did not load:\n" << dom.substr(0, 500);
    EXPECT_EQ(dom.find("PWNED</title>"), std::string::npos);
    EXPECT_EQ(dom.find("<title>PWNED"), std::string::npos);
    EXPECT_EQ(dom.find("<script"), std::string::npos);
    EXPECT_EQ(dom.find("<iframe"), std::string::npos);
    // Text is serialised with "<" escaped, so a literal "<" opens a real element.
    std::regex handlerAttribute(R"(<[A-Za-z][^>]*\son[a-z]+\s*=)");
    std::smatch match;
    EXPECT_FALSE(std::regex_search(dom, match, handlerAttribute)) << match.str();
}

}
