#pragma once

#include <SupportKit/ServiceURL.h>
#include <SupportKit/SupportError.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKitTesting/TestHttpsServer.h>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace ostrel::testing {

// The SupportError the call throws, or nothing when it returns.
inline std::optional<SupportError> errorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const SupportError& error) {
        return error;
    }
    return std::nullopt;
}

inline TestHttpResponse answer(int status, std::string body = {})
{
    TestHttpResponse response;
    response.status = status;
    response.body = std::move(body);
    if (!response.body.empty())
        response.headers.set("Content-Type", "application/json");
    return response;
}

// A loopback server that gives every request the same scripted answer, and a session that
// trusts it.
class ScriptedService {
public:
    ScriptedService()
        : session(HttpClientOptions { server.caFile() })
    {
        server.setHandler([this](const RecordedRequest&) {
            std::lock_guard lock(m_lock);
            return m_answer;
        });
    }
    // The server's threads may still be answering from the script: they end before it goes.
    ~ScriptedService() { server.stop(); }

    void respond(TestHttpResponse response)
    {
        std::lock_guard lock(m_lock);
        m_answer = std::move(response);
    }

    ServiceURL base(std::string_view path = "/base") const { return *ServiceURL::parse(server.url(path)); }

    RecordedRequest lastRequest() const
    {
        auto requests = server.requests();
        EXPECT_FALSE(requests.empty());
        return requests.empty() ? RecordedRequest {} : requests.back();
    }

    TestHttpsServer server;
    HttpClient session;

private:
    std::mutex m_lock;
    TestHttpResponse m_answer = answer(200, "{}");
};

}
