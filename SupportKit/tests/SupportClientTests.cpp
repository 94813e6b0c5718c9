#include <SupportKit/SupportClient.h>

#include "SupportKitTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <thread>

using namespace ostrel;
using namespace ostrel::testing;
using Code = SupportError::Code;

namespace {

SupportRequest sampleRequest(std::optional<std::string> email = std::nullopt)
{
    return SupportRequest { "Export fails", "Ostrel MD for Mac", "It fails.\n\n---\n\nTopic: Problem", std::move(email) };
}

}

TEST(SupportClient, PostsTheTicketAsJSON)
{
    ScriptedService service;
    service.respond(answer(201, R"({"reference":"SUP-7","status":"open"})"));
    SupportClient client(service.base("/gw"), "acme", service.session);

    EXPECT_EQ(client.send(sampleRequest(), std::nullopt), SupportReceipt { "SUP-7" });
    auto request = service.lastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/gw/api/acme/support/tickets");
    EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
    EXPECT_EQ(request.headers.value("Accept"), "application/json");
    EXPECT_FALSE(request.headers.contains("Authorization"));
    auto body = nlohmann::json::parse(request.body);
    EXPECT_EQ(body, (nlohmann::json { { "subject", "Export fails" }, { "product", "Ostrel MD for Mac" },
                        { "body", "It fails.\n\n---\n\nTopic: Problem" }, { "website", "" } }));
    EXPECT_EQ(request.body.find('\n'), std::string::npos) << "written compactly";

    client.send(sampleRequest(""), std::nullopt);
    EXPECT_FALSE(nlohmann::json::parse(service.lastRequest().body).contains("email"));
    client.send(sampleRequest("ann@example.com"), std::nullopt);
    EXPECT_EQ(nlohmann::json::parse(service.lastRequest().body)["email"], "ann@example.com");
}

TEST(SupportClient, SendsTheCleanedBearerToTheSendersEndpoint)
{
    ScriptedService service;
    service.respond(answer(201, R"({"reference":"SUP-8"})"));
    SupportClient client(service.base("/gw"), "acme", service.session);

    client.send(sampleRequest(), "-----BEGIN PASS-----\n  abc \r\n def\n-----END PASS-----\n");
    auto request = service.lastRequest();
    EXPECT_EQ(request.path, "/gw/api/acme/support/me/tickets");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer abcdef");

    client.send(sampleRequest(), " -----BEGIN-----\n   \n-----END-----");
    request = service.lastRequest();
    EXPECT_EQ(request.path, "/gw/api/acme/support/me/tickets");
    EXPECT_EQ(request.headers.value("Authorization"), "Bearer");
}

TEST(SupportClient, CleansBearers)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "token", "token" },
        { "  token\t", "token" },
        { "to ken", "token" },
        { "ab\ncd\r\nef\rgh", "abcdefgh" },
        { "ab\vcd\fef\xC2\x85gh\xE2\x80\xA8ij\xE2\x80\xA9kl", "abcdefghijkl" },
        { "-----BEGIN-----\nabc\n-----END-----", "abc" },
        { "  -----marker\nabc", "abc" },
        { "abc-----\n----not a marker\nx", "abc---------notamarkerx" },
        { "\xC2\xA0token\xE2\x80\x83", "token" },
        { "", "" },
        { "\n\n", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SupportClient::normalisedBearer(c.text), c.expected);
    }
}

TEST(SupportClient, ClassifiesAnswers)
{
    struct Case {
        int status;
        const char* body;
        std::optional<SupportError> expected;
    } cases[] = {
        { 200, R"({"reference":"R"})", std::nullopt },
        { 201, R"({"status":"open"})", SupportError::failed(201) },
        { 200, "not json", SupportError::failed(200) },
        { 400, "", SupportError::refused("Check the details, then try again.") },
        { 400, "<html>", SupportError::refused("Check the details, then try again.") },
        { 400, R"({"error":"bad"})", SupportError::refused("Check the details, then try again.") },
        { 400, R"({"error":"bad","message":"Subject is too long."})", SupportError::refused("Subject is too long.") },
        { 400, R"({"message":""})", SupportError::refused("") },
        { 400, R"({"error":7,"message":"x"})", SupportError::refused("Check the details, then try again.") },
        { 429, R"({"message":"slow down"})", SupportError(Code::tooManyRequests) },
        { 401, "", SupportError(Code::senderNotRecognised) },
        { 404, R"({"reference":"R"})", SupportError(Code::unavailable) },
        { 503, "", SupportError(Code::unavailable) },
        { 500, R"({"message":"boom"})", SupportError::failed(500) },
        { 302, "", SupportError::failed(302) },
    };
    ScriptedService service;
    SupportClient client(service.base(), "acme", service.session);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        service.respond(answer(c.status, c.body));
        EXPECT_EQ(errorOf([&] { client.send(sampleRequest(), "pass"); }), c.expected);
    }
}

TEST(SupportClient, TransportFailures)
{
    ScriptedService service;
    SupportClient client(service.base(), "acme", service.session);

    TestHttpResponse dropped;
    dropped.dropConnection = true;
    service.respond(dropped);
    EXPECT_EQ(errorOf([&] { client.send(sampleRequest(), "pass"); }), SupportError(Code::offline));

    // A body past the cap is not read to its end: a failed answer.
    TestHttpResponse huge = answer(200);
    huge.stream = TestHttpResponse::Stream { std::string(64 * 1024, 'x'), std::chrono::milliseconds(0), 40 };
    service.respond(huge);
    EXPECT_EQ(errorOf([&] { client.send(sampleRequest(), "pass"); }), SupportError::failed(0));

    // A service that is not there at all: the port of a server that has gone.
    std::optional<ServiceURL> gone;
    {
        TestHttpsServer departed;
        gone = ServiceURL::parse(departed.url("/base"));
    }
    SupportClient unreachable(*gone, "acme", service.session);
    EXPECT_EQ(errorOf([&] { unreachable.send(sampleRequest(), "pass"); }), SupportError(Code::offline));
}

TEST(SupportClient, StopEndsAWaitingRequest)
{
    ScriptedService service;
    TestHttpResponse slow = answer(201, R"({"reference":"late"})");
    slow.delay = std::chrono::seconds(30);
    service.respond(slow);
    SupportClient client(service.base(), "acme", service.session);

    std::stop_source stop;
    std::optional<SupportError> error;
    std::thread sender([&] { error = errorOf([&] { client.send(sampleRequest(), "pass", stop.get_token()); }); });
    ASSERT_TRUE(service.server.waitForRequests(1));
    stop.request_stop();
    sender.join();
    EXPECT_EQ(error, SupportError(Code::offline));
}
