#include <SupportKit/SupportPassClient.h>

#include "SupportKitTestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace ostrel;
using namespace ostrel::testing;
using Code = SupportError::Code;

TEST(SupportPassClient, PostsEachOperationWithTheProduct)
{
    ScriptedService service;
    service.respond(answer(200, R"({"data":{"pass":"p1","email":"ann@example.com","expiresAt":"2030-01-01T00:00:00Z"}})"));
    SupportPassClient client(service.base("/lic/"), "ostrel-md", service.session);

    struct Case {
        std::function<void()> call;
        const char* path;
        nlohmann::json body;
    } cases[] = {
        { [&] { client.start(" ann@example.com"); }, "/lic/api/public/support-passes/start",
            { { "productId", "ostrel-md" }, { "email", " ann@example.com" } } },
        { [&] { client.confirm("ann@example.com", "123 456"); }, "/lic/api/public/support-passes/confirm",
            { { "productId", "ostrel-md" }, { "email", "ann@example.com" }, { "code", "123 456" } } },
        { [&] { client.confirmWithApple("id-token", "n0nce"); }, "/lic/api/public/support-passes/apple",
            { { "productId", "ostrel-md" }, { "identityToken", "id-token" }, { "nonce", "n0nce" } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        c.call();
        auto request = service.lastRequest();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, c.path);
        EXPECT_EQ(request.headers.value("Content-Type"), "application/json");
        // The client adds no Accept of its own (the transport's default "*/*" is all that goes).
        EXPECT_NE(request.headers.value("Accept"), "application/json");
        EXPECT_FALSE(request.headers.contains("Authorization"));
        EXPECT_EQ(nlohmann::json::parse(request.body), c.body);
    }
}

TEST(SupportPassClient, ReadsThePassOfAConfirmation)
{
    ScriptedService service;
    SupportPassClient client(service.base(), "p", service.session);
    service.respond(answer(201, R"({"data":{"pass":"p1","email":"ann@example.com","expiresAt":"2030-01-01T01:00:00+01:00"}})"));
    auto pass = client.confirm("ann@example.com", "123456");
    EXPECT_EQ(pass.pass, "p1");
    EXPECT_EQ(pass.email, "ann@example.com");
    EXPECT_EQ(pass.expiresAt, *parseInternetDate("2030-01-01T00:00:00Z"));

    for (const char* body : {
             R"({"data":null})",
             R"({})",
             R"({"data":{"pass":"p1","email":"e","expiresAt":"2030-01-01T00:00:00.250Z"}})",
             R"({"data":{"pass":"p1","email":"e"}})",
             "",
         }) {
        SCOPED_TRACE(body);
        service.respond(answer(202, body));
        EXPECT_EQ(errorOf([&] { client.confirm("e", "123456"); }), SupportError::failed(200));
        EXPECT_EQ(errorOf([&] { client.confirmWithApple("t", "n"); }), SupportError::failed(200));
    }
}

TEST(SupportPassClient, StartSucceedsOnAny2xx)
{
    ScriptedService service;
    SupportPassClient client(service.base(), "p", service.session);
    for (auto [status, body] : { std::pair { 200, "" }, { 204, "" }, { 299, "garbage" }, { 202, R"({"error":{"code":"EMAIL_INVALID"}})" } }) {
        SCOPED_TRACE(status);
        service.respond(answer(status, body));
        EXPECT_EQ(errorOf([&] { client.start("ann@example.com"); }), std::nullopt);
    }
}

TEST(SupportPassClient, ClassifiesFailures)
{
    struct Case {
        int status;
        const char* body;
        SupportError expected;
    } cases[] = {
        { 400, R"({"error":{"code":"SUPPORT_CODE_INVALID"}})", SupportError(Code::codeInvalid) },
        { 429, R"({"error":{"code":"EMAIL_INVALID"}})", SupportError(Code::emailInvalid) },
        { 401, R"({"error":{"code":"APPLE_TOKEN_INVALID"}})", SupportError(Code::appleNotAccepted) },
        { 500, R"({"error":{"code":"APPLE_EMAIL_MISSING"}})", SupportError(Code::appleEmailMissing) },
        { 400, R"({"error":{"code":"SOMETHING_ELSE"}})", SupportError::failed(400) },
        { 400, "", SupportError::failed(400) },
        { 400, R"({"error":"EMAIL_INVALID"})", SupportError::failed(400) },
        { 401, "", SupportError::failed(401) },
        { 429, "", SupportError(Code::tooManyRequests) },
        { 404, R"({"error":{"code":"NOPE"}})", SupportError(Code::unavailable) },
        { 503, "", SupportError(Code::unavailable) },
        { 500, "", SupportError::failed(500) },
    };
    ScriptedService service;
    SupportPassClient client(service.base(), "p", service.session);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
        service.respond(answer(c.status, c.body));
        EXPECT_EQ(errorOf([&] { client.start("ann@example.com"); }), c.expected);
        EXPECT_EQ(errorOf([&] { client.confirm("ann@example.com", "1"); }), c.expected);
    }

    TestHttpResponse dropped;
    dropped.dropConnection = true;
    service.respond(dropped);
    EXPECT_EQ(errorOf([&] { client.confirm("ann@example.com", "1"); }), SupportError(Code::offline));
}
