#pragma once

#include <PlatformKit/Clock.h>
#include <PlatformKit/HttpMessage.h>
#include <PlatformKitTesting/TestHttpsServer.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace ostrel::testing {

// The moment a rate limit's reset header names: seconds since 1970, a fraction included. Whole
// seconds of this era come out exact.
inline Date secondsSince1970(double seconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds)));
}

inline TestHttpResponse reply(int status, HttpHeaders headers = {}, std::string body = {},
    std::chrono::milliseconds delay = {})
{
    TestHttpResponse response;
    response.status = status;
    response.headers = std::move(headers);
    response.body = std::move(body);
    response.delay = delay;
    return response;
}

// A stand-in for the REST API: answers by request target (path and query), else by path, else 404.
class FakeGitHub {
public:
    FakeGitHub()
    {
        server.setHandler([this](const RecordedRequest& request) { return answer(request); });
    }
    // The server's threads may still be answering from the table: they end before it goes.
    ~FakeGitHub() { server.stop(); }

    void on(std::string target, TestHttpResponse response)
    {
        std::lock_guard lock(m_lock);
        m_answers[std::move(target)] = std::move(response);
    }

    void onJSON(std::string target, std::string body, HttpHeaders headers = {})
    {
        headers.set("Content-Type", "application/json; charset=utf-8");
        on(std::move(target), reply(200, std::move(headers), std::move(body)));
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

    TestHttpsServer server;

private:
    TestHttpResponse answer(const RecordedRequest& request)
    {
        std::lock_guard lock(m_lock);
        if (auto found = m_answers.find(request.target); found != m_answers.end())
            return found->second;
        if (auto found = m_answers.find(request.path); found != m_answers.end())
            return found->second;
        return reply(404, {}, R"({"message":"Not Found"})");
    }

    std::mutex m_lock;
    std::map<std::string, TestHttpResponse> m_answers;
};

inline HttpHeaders rateLimitHeaders(int limit, int remaining, long reset)
{
    return HttpHeaders { { "X-RateLimit-Limit", std::to_string(limit) },
        { "X-RateLimit-Remaining", std::to_string(remaining) }, { "X-RateLimit-Reset", std::to_string(reset) } };
}

}
