/*
 * Exercises HttpClient end to end: a test starts a TestHttpsServer, gives it answers by path or
 * through a handler, sends a request, and checks the response together with what the server
 * recorded. Failures arrive as HttpError; httpErrorCodeOf turns them into a value and codeName
 * into text, so that a mismatch prints readable names. The fixture gives each of its tests a fresh
 * server and a client that trusts that server's authority, while the other tests build their own
 * where the options matter. The loading test looks at state of the whole process, so it has to run
 * before anything sends a request.
 */
#include <PlatformKit/HttpClient.h>

#include <PlatformKitTesting/TestHttpsServer.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <future>
#include <stop_token>
#include <thread>

using namespace ostrel;
using namespace ostrel::testing;
using namespace std::chrono_literals;

namespace {

// Runs `body` and returns the code of the HttpError it throws; fails the test if it throws nothing.
template<typename Body>
std::optional<HttpErrorCode> httpErrorCodeOf(Body&& body)
{
    // Only HttpError is caught. An exception of another type passes through and fails the test by
    // itself.
    try {
        body();
    } catch (const HttpError& error) {
        return error.code();
    }
    // ADD_FAILURE records the failure without returning, which is why it can be used in a function
    // with a result; the empty result then reads as "none" in codeName.
    ADD_FAILURE() << "no HttpError was thrown";
    return std::nullopt;
}

std::string codeName(std::optional<HttpErrorCode> code)
{
    return code ? HttpError::name(*code) : "none";
}

HttpRequest get(std::string url)
{
    HttpRequest request;
    request.url = std::move(url);
    // Bounds a test whose exchange hangs. Tests of the time limits and of cancellation set their
    // own value over it.
    request.timeout = 20s;
    return request;
}

TestHttpResponse text(std::string body, int status = 200)
{
    TestHttpResponse response;
    response.status = status;
    response.headers.add("Content-Type", "text/plain");
    response.body = std::move(body);
    return response;
}

TestHttpResponse redirect(int status, std::string location)
{
    TestHttpResponse response;
    response.status = status;
    response.headers.add("Location", std::move(location));
    return response;
}

bool curlIsLoaded()
{
    // RTLD_NOLOAD returns a handle only if the library is already in the process and never loads
    // it, so asking does not change the answer. A handle that is returned counts as one more use
    // and has to be closed again.
    void* library = ::dlopen("libcurl.so.4", RTLD_LAZY | RTLD_NOLOAD);
    if (library)
        ::dlclose(library);
    return library != nullptr;
}

class HttpClientTest : public ::testing::Test {
protected:
    // The server has to be declared before the client: members are initialised in this order, and
    // the client's options ask the server for its authority file.
    TestHttpsServer server;
    HttpClient client { HttpClientOptions { .caFile = server.caFile() } };
};

}

// A program that makes clients at start-up does not load libcurl until a request is sent.
TEST(HttpClientLoading, TheFirstRequestLoadsTheLibraryNotTheClient)
{
    // Nothing this program links brings libcurl in, and this is the first request of its file.
    ASSERT_FALSE(curlIsLoaded());
    TestHttpsServer server;
    server.route("/", text("loaded"));
    HttpClient client({ .caFile = server.caFile() });
    EXPECT_FALSE(curlIsLoaded());
    EXPECT_EQ(client.send(get(server.url("/"))).body, "loaded");
    EXPECT_TRUE(curlIsLoaded());
}

TEST(HttpClientUrls, RefusesWhatItMustNotRequestBeforeConnecting)
{
    struct Case {
        const char* url;
        HttpErrorCode expected;
    };
    const Case cases[] = {
        { "http://example.com/", HttpErrorCode::insecureUrl },
        { "http://128.0.0.1/", HttpErrorCode::insecureUrl },
        { "http://localhost.example.com/", HttpErrorCode::insecureUrl },
        { "http://127.0.0.1.example.com/", HttpErrorCode::insecureUrl },
        { "http://[::2]/", HttpErrorCode::insecureUrl },
        { "http://10.0.0.1:8080/data", HttpErrorCode::insecureUrl },
        { "ftp://example.com/file", HttpErrorCode::badUrl },
        { "file:///etc/passwd", HttpErrorCode::badUrl },
        { "/relative/path", HttpErrorCode::badUrl },
        { "https://exa mple.com/", HttpErrorCode::badUrl },
        { "https://example.com/\r\nX-Injected: 1", HttpErrorCode::badUrl },
        { "", HttpErrorCode::badUrl },
    };
    HttpClient client;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto code = httpErrorCodeOf([&] { (void)client.send(get(c.url)); });
        EXPECT_EQ(codeName(code), HttpError::name(c.expected));
    }
}

TEST(HttpClientUrls, RefusesHeadersAndMethodsThatWouldSplitTheRequest)
{
    TestHttpsServer server;
    HttpClient client({ .caFile = server.caFile() });
    struct Case {
        const char* method;
        const char* name;
        const char* value;
    };
    // Each row is wrong in one place only: the first three have a valid method, the last two a
    // valid header. A check that is lost therefore shows up as its own failing row.
    const Case cases[] = {
        { "GET", "X-Test", "a\r\nX-Injected: 1" },
        { "GET", "X Test", "a" },
        { "GET", "", "a" },
        { "GET /other HTTP/1.1\r\n", "X-Test", "a" },
        { "", "X-Test", "a" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + "|" + c.name + "|" + c.value);
        auto request = get(server.url("/"));
        request.method = c.method;
        // Storing a bad header must not throw, since this line is outside httpErrorCodeOf; the
        // refusal is expected from send.
        request.headers.add(c.name, c.value);
        auto code = httpErrorCodeOf([&] { (void)client.send(request); });
        EXPECT_EQ(codeName(code), "invalidRequest");
    }
    // The server was reachable all along, so an empty record shows that the requests were refused
    // before anything was sent.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, ReturnsStatusHeadersAndBodyAndSendsTheRequestAsGiven)
{
    auto answer = text("hello", 201);
    answer.headers.add("ETag", "\"abc\"");
    // The two names differ only in case. They must be read as one header with two values, kept in
    // the order they were sent.
    answer.headers.add("X-Multi", "one");
    answer.headers.add("x-multi", "two");
    server.route("/items", answer);

    HttpRequest request = get(server.url("/items?page=2"));
    request.method = "POST";
    request.headers.add("Authorization", "Bearer secret");
    request.headers.add("Content-Type", "application/json");
    // The length is given because the body holds a NUL: 7 bytes of JSON, the NUL and 4 more
    // letters make 12. Without it the string would end after 7 bytes, and a client that cuts
    // bodies at a NUL would go unnoticed.
    request.body = std::string("{\"a\":1}\0tail", 12);
    auto response = client.send(request);

    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, "hello");
    EXPECT_EQ(response.headers.value("etag"), "\"abc\"");
    EXPECT_EQ(response.headers.value("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(response.headers.values("X-MULTI"), (std::vector<std::string> { "one", "two" }));
    EXPECT_EQ(response.url, server.url("/items?page=2"));

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/items?page=2");
    EXPECT_EQ(requests[0].path, "/items");
    EXPECT_EQ(requests[0].headers.value("authorization"), "Bearer secret");
    EXPECT_EQ(requests[0].headers.value("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].body, std::string("{\"a\":1}\0tail", 12));
}

TEST_F(HttpClientTest, SendsEveryMethodWithItsBody)
{
    server.setHandler([](const RecordedRequest& request) { return text(request.method + ":" + request.body); });
    struct Case {
        const char* method;
        const char* body;
        const char* expected;
    };
    // The handler echoes method and body, so the answer itself tells what arrived. HEAD is the
    // exception: its response carries no body, so nothing of the echo may come back.
    const Case cases[] = {
        { "GET", "", "GET:" },
        { "PUT", "new", "PUT:new" },
        { "PATCH", "change", "PATCH:change" },
        { "DELETE", "", "DELETE:" },
        { "HEAD", "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        auto request = get(server.url("/"));
        request.method = c.method;
        request.body = c.body;
        auto response = client.send(request);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.body, c.expected);
    }
}

TEST_F(HttpClientTest, ErrorStatusesAreResponsesNotErrors)
{
    server.route("/missing-with-body", text("gone", 404));
    auto response = client.send(get(server.url("/missing-with-body")));
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(response.body, "gone");
    // No route was set for this path, so the 404 is the server's own answer; it too must come back
    // as a response and not as an exception.
    EXPECT_EQ(client.send(get(server.url("/unrouted"))).status, 404);
}

TEST(HttpClientPlain, AllowsPlainHttpOnlyToLoopback)
{
    TestHttpsServer server({ .scheme = TestHttpsServer::Scheme::http });
    server.route("/", text("plain"));
    HttpClient client;
    // The URL is put together by hand because the host's spelling is what varies; both the address
    // and the name have to count as loopback.
    for (std::string host : { "127.0.0.1", "localhost" }) {
        SCOPED_TRACE(host);
        auto response = client.send(get("http://" + host + ":" + std::to_string(server.port()) + "/"));
        EXPECT_EQ(response.body, "plain");
    }
}

TEST(HttpClientCertificates, RefusesServersItCannotVerify)
{
    struct Case {
        const char* name;
        TestHttpsServer::Certificate certificate;
        bool passCaFile;
    };
    // Each row leaves one reason for refusal. In the first the signer is not the authority in the
    // file, in the second the signer is known but the host name does not match, and in the third
    // the certificate is good but the client was not given its authority.
    const Case cases[] = {
        { "signed by another authority", TestHttpsServer::Certificate::unknownAuthority, true },
        { "names another host", TestHttpsServer::Certificate::wrongHost, true },
        { "authority only in the test's file", TestHttpsServer::Certificate::trusted, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestHttpsServer server({ .certificate = c.certificate });
        server.route("/", text("must not be read"));
        HttpClientOptions options;
        if (c.passCaFile)
            options.caFile = server.caFile();
        HttpClient client(options);
        auto code = httpErrorCodeOf([&] { (void)client.send(get(server.url("/"))); });
        EXPECT_EQ(codeName(code), "tls");
        // Verification belongs to the handshake, so the request with its headers must not have
        // reached the server.
        EXPECT_TRUE(server.requests().empty());
    }
}

TEST(HttpClientCertificates, AcceptsTheTrustedCertificateByNameToo)
{
    TestHttpsServer server;
    server.route("/", text("secure"));
    HttpClient client({ .caFile = server.caFile() });
    auto response = client.send(get("https://localhost:" + std::to_string(server.port()) + "/"));
    EXPECT_EQ(response.body, "secure");
}

TEST_F(HttpClientTest, StopsAnEndlessBodyOnceItPassesTheCap)
{
    TestHttpResponse endless;
    // With no count the chunks never end. Four of 16 KiB fill the cap of 64 KiB exactly, and the
    // fifth takes the body over it.
    endless.stream = TestHttpResponse::Stream { .chunk = std::string(16 * 1024, 'x'), .interval = 1ms };
    server.route("/endless", endless);

    auto request = get(server.url("/endless"));
    request.maxResponseBytes = 64 * 1024;
    auto code = httpErrorCodeOf([&] { (void)client.send(request); });
    // An endless body can only end this way if the cap is checked while it arrives; checked at the
    // end, the request would run into its time limit instead.
    EXPECT_EQ(codeName(code), "tooLarge");
}

TEST_F(HttpClientTest, CapsTheBodyAtExactlyItsLimit)
{
    struct Case {
        std::size_t bodySize;
        bool declaresLength;
        bool accepted;
    };
    // A body of exactly 1000 bytes is still accepted and one byte more is not. Both sizes are sent
    // with and without a declared length, because without one the client can only find out by
    // counting what arrives.
    const Case cases[] = {
        { 1000, true, true },
        { 1001, true, false },
        { 1000, false, true },
        { 1001, false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bodySize) + (c.declaresLength ? " with length" : " until close"));
        TestHttpResponse answer;
        answer.stream = TestHttpResponse::Stream {
            .chunk = std::string(c.bodySize, 'y'), .interval = 0ms, .count = 1, .declaresLength = c.declaresLength };
        server.route("/sized", answer);
        auto request = get(server.url("/sized"));
        request.maxResponseBytes = 1000;
        if (c.accepted) {
            EXPECT_EQ(client.send(request).body.size(), c.bodySize);
        } else {
            EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(request); })), "tooLarge");
        }
    }
}

TEST_F(HttpClientTest, HeadIsNotLimitedByTheLengthItAnnounces)
{
    server.route("/big", text(std::string(5000, 'b')));
    auto request = get(server.url("/big"));
    request.method = "HEAD";
    // The announced 5000 bytes exceed this cap, but a HEAD response has no body to count.
    // Comparing the header with the cap would wrongly refuse it.
    request.maxResponseBytes = 1000;
    auto response = client.send(request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.value("Content-Length"), "5000");
    EXPECT_EQ(response.body, "");
}

TEST_F(HttpClientTest, GivesUpAtTheTimeLimit)
{
    struct Case {
        const char* name;
        TestHttpResponse answer;
    };
    TestHttpResponse silent;
    silent.delay = 60s;
    TestHttpResponse trickle;
    trickle.stream = TestHttpResponse::Stream { .chunk = "z", .interval = 20ms };
    const Case cases[] = {
        { "no answer", silent },
        // Data keeps arriving, so only a limit on the whole exchange ends it.
        { "slow endless body", trickle },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/slow", c.answer);
        auto request = get(server.url("/slow"));
        // Far shorter than the silent server's 60 s, and long enough for the trickle to deliver
        // about 15 chunks at 20 ms each, so the second case is cut off in the middle of a moving
        // body.
        request.timeout = 300ms;
        EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(request); })), "timedOut");
    }
}

TEST_F(HttpClientTest, IdleLimitEndsOnlyAnExchangeThatStopsMoving)
{
    struct Case {
        const char* name;
        TestHttpResponse answer;
        std::optional<std::string> body; // empty: times out
    };
    TestHttpResponse silent;
    silent.delay = 60s;
    TestHttpResponse stalled;
    // The first chunk arrives and the second would follow only after 60 s, so the idle limit has
    // to apply within a body as well as before the answer starts.
    stalled.stream = TestHttpResponse::Stream { .chunk = "z", .interval = 60s, .count = 2 };
    TestHttpResponse slowButSteady;
    // Fifteen chunks 100 ms apart take about 1.5 s, which is more than the idle limit of 1 s,
    // while each gap is only a tenth of it. A limit that did not start afresh with new data would
    // end this one.
    slowButSteady.stream = TestHttpResponse::Stream { .chunk = "z", .interval = 100ms, .count = 15 };
    const Case cases[] = {
        { "no answer", silent, std::nullopt },
        { "a body that stops arriving", stalled, std::nullopt },
        // Longer than the idle limit in all, but never quiet for that long.
        { "a slow body that keeps coming", slowButSteady, std::string(15, 'z') },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.route("/slow", c.answer);
        auto request = get(server.url("/slow"));
        request.timeout = 30s;
        request.idleTimeout = 1s;
        // Both limits report timedOut, so the code alone cannot tell them apart. The time taken
        // can: the idle limit acts after about 1 s, the total limit only after 30 s, and the bound
        // of 15 s lies between them.
        auto start = std::chrono::steady_clock::now();
        if (c.body) {
            EXPECT_EQ(client.send(request).body, *c.body);
        } else {
            EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(request); })), "timedOut");
        }
        // Ended by the idle limit (or the body's end), never by the limit on the whole exchange.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    }
}

TEST_F(HttpClientTest, CancelsAWaitingRequestWhenStopped)
{
    TestHttpResponse silent;
    silent.delay = 60s;
    server.route("/wait", silent);
    std::stop_source stop;
    // The send blocks, so it runs on a thread of its own while the test stops it. If the wait
    // below fails, the future's destructor still waits for the send, at most until its 30 s limit,
    // before the objects it refers to go away.
    auto pending = std::async(std::launch::async, [&] {
        auto request = get(server.url("/wait"));
        request.timeout = 30s;
        return httpErrorCodeOf([&] { (void)client.send(request, stop.get_token()); });
    });
    // Stopping only after the server has the request makes sure that a transfer under way is
    // cancelled, and not one that had yet to start.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    // Cancellation wakes the transfer; waiting out the 30 s time limit would be a failure.
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(codeName(pending.get()), "cancelled");
}

TEST_F(HttpClientTest, AnAlreadyStoppedTokenSendsNothing)
{
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(get(server.url("/")), stop.get_token()); })), "cancelled");
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, FollowsRedirectsWithinTheRules)
{
    // The first location is relative and must be resolved against the URL that gave it; the second
    // is absolute. The response then has to name the last URL, not the one asked for.
    server.route("/start", redirect(301, "/middle"));
    server.route("/middle", redirect(302, server.url("/end")));
    server.route("/end", text("arrived"));
    auto response = client.send(get(server.url("/start")));
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, "arrived");
    EXPECT_EQ(response.url, server.url("/end"));
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(HttpClientTest, RefusesARedirectToPlainHttp)
{
    // The target of a redirect goes through the same rules as a URL given by the caller and fails
    // with the same codes.
    server.route("/downgrade", redirect(302, "http://example.com/page"));
    EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(get(server.url("/downgrade"))); })), "insecureUrl");
    server.route("/elsewhere", redirect(302, "ftp://example.com/page"));
    EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(get(server.url("/elsewhere"))); })), "badUrl");
}

TEST_F(HttpClientTest, ARedirectToLoopbackHttpIsRefusedWhenTheSchemeMustStay)
{
    TestHttpsServer plain({ TestHttpsServer::Scheme::http });
    plain.route("/page", text("plain"));
    server.route("/down", redirect(302, plain.url("/page")));
    server.route("/same", redirect(302, "/end"));
    server.route("/end", text("arrived"));
    HttpClient strict { HttpClientOptions { .caFile = server.caFile(), .redirectsKeepScheme = true } };
    EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)strict.send(get(server.url("/down"))); })), "insecureUrl");
    // Has to be checked before the ordinary client below, which follows the same redirect and
    // leaves a request on this server. That later success also shows that the refusal came from
    // the option and not from the target.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(strict.send(get(server.url("/same"))).body, "arrived");
    EXPECT_EQ(client.send(get(server.url("/down"))).body, "plain");
}

TEST_F(HttpClientTest, StopsARedirectLoop)
{
    server.route("/loop", redirect(302, "/loop"));
    EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(get(server.url("/loop"))); })), "tooManyRedirects");
    // The first request is not a redirect, so it comes on top of the limit: with a limit of 2 the
    // server would see 3 requests, and the redirect in the third answer would be refused.
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(client.options().maxRedirects + 1));
}

TEST_F(HttpClientTest, RedirectKeepsOrDropsTheBodyByStatus)
{
    struct Case {
        int status;
        const char* expectedMethod;
        const char* expectedBody;
    };
    // After 301, 302 and 303 a POST continues as a GET without its body; 307 and 308 require
    // method and body to be repeated unchanged.
    const Case cases[] = {
        { 301, "GET", "" },
        { 302, "GET", "" },
        { 303, "GET", "" },
        { 307, "POST", "payload" },
        { 308, "POST", "payload" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        server.route("/post", redirect(c.status, "/target"));
        server.route("/target", text("done"));
        // The server keeps its record across the cases, so each one is measured from here and must
        // add exactly two requests, the redirected one and its target.
        auto before = server.requests().size();
        auto request = get(server.url("/post"));
        request.method = "POST";
        request.body = "payload";
        request.headers.add("Content-Type", "text/plain");
        EXPECT_EQ(client.send(request).body, "done");
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests.back().method, c.expectedMethod);
        EXPECT_EQ(requests.back().body, c.expectedBody);
    }
}

TEST_F(HttpClientTest, CredentialsDoNotFollowARedirectToAnotherServer)
{
    // A second server differs from the first in port and scheme, which makes it another origin
    // although both run on this machine.
    TestHttpsServer other({ .scheme = TestHttpsServer::Scheme::http });
    other.route("/there", text("other"));
    server.route("/same", redirect(302, "/here"));
    server.route("/here", text("here"));
    server.route("/away", redirect(302, other.url("/there")));

    auto request = get(server.url("/same"));
    request.headers.add("Authorization", "Bearer secret");
    request.headers.add("Cookie", "session=1");
    // An ordinary header travels along to show that only the credentials are dropped, not all of
    // the caller's headers.
    request.headers.add("Accept", "application/json");
    EXPECT_EQ(client.send(request).body, "here");
    auto sameOrigin = server.requests().back();
    EXPECT_EQ(sameOrigin.headers.value("Authorization"), "Bearer secret");
    EXPECT_EQ(sameOrigin.headers.value("Cookie"), "session=1");

    request.url = server.url("/away");
    EXPECT_EQ(client.send(request).body, "other");
    ASSERT_EQ(other.requests().size(), 1u);
    auto otherOrigin = other.requests().back();
    EXPECT_FALSE(otherOrigin.headers.contains("Authorization"));
    EXPECT_FALSE(otherOrigin.headers.contains("Cookie"));
    EXPECT_EQ(otherOrigin.headers.value("Accept"), "application/json");
}

TEST(HttpClientTransport, MapsConnectionFailuresToTheirCodes)
{
    std::uint16_t closedPort;
    {
        // Started and destroyed at once to get a port number that was just in use and that nobody
        // should be listening on now.
        TestHttpsServer gone;
        closedPort = gone.port();
    }
    TestHttpsServer dropping;
    TestHttpResponse drop;
    drop.dropConnection = true;
    dropping.route("/", drop);

    struct Case {
        const char* name;
        std::string url;
        HttpErrorCode expected;
    };
    // Names under .invalid are reserved never to exist, so the lookup fails whatever the network.
    // The dropping server's authority is trusted below, so its case gets past certificate checks
    // and fails while waiting for the answer.
    const Case cases[] = {
        { "nobody listening", "https://127.0.0.1:" + std::to_string(closedPort) + "/", HttpErrorCode::cannotConnect },
        { "closed without an answer", dropping.url("/"), HttpErrorCode::receiveFailed },
        { "unknown host", "https://no-such-host.invalid/", HttpErrorCode::nameResolution },
    };
    HttpClient client({ .caFile = dropping.caFile() });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(codeName(httpErrorCodeOf([&] { (void)client.send(get(c.url)); })), HttpError::name(c.expected));
    }
}

TEST_F(HttpClientTest, OneClientServesManyThreadsAtOnce)
{
    // The answer repeats the path, and each request uses a path of its own, so a response handed
    // to the wrong thread would not match.
    server.setHandler([](const RecordedRequest& request) { return text(request.path); });
    constexpr int threadCount = 8;
    constexpr int requestsPerThread = 5;
    std::vector<std::future<int>> results;
    for (int thread = 0; thread < threadCount; ++thread) {
        // The thread number is captured by value because the loop goes on changing its variable
        // while the tasks run.
        results.push_back(std::async(std::launch::async, [&, thread] {
            int matched = 0;
            for (int index = 0; index < requestsPerThread; ++index) {
                std::string path = "/t" + std::to_string(thread) + "/" + std::to_string(index);
                if (client.send(get(server.url(path))).body == path)
                    ++matched;
            }
            return matched;
        }));
    }
    // Getting the results waits for all the tasks, so the record read afterwards is complete: 8
    // threads with 5 requests each make 40.
    for (auto& result : results)
        EXPECT_EQ(result.get(), requestsPerThread);
    EXPECT_EQ(server.requests().size(), static_cast<std::size_t>(threadCount * requestsPerThread));
}

TEST(HttpClientTransport, TheConnectTimeoutCoversAStalledHandshake)
{
    // A plain HTTP server never answers a TLS hello: it waits for the end of a request head.
    TestHttpsServer plain({ .scheme = TestHttpsServer::Scheme::http });
    // The TCP connection itself succeeds at once, so this limit can act only if it also covers the
    // TLS handshake that follows.
    HttpClient client({ .connectTimeout = 200ms });
    auto pending = std::async(std::launch::async, [&] {
        auto request = get("https://127.0.0.1:" + std::to_string(plain.port()) + "/");
        request.timeout = 30s;
        return httpErrorCodeOf([&] { (void)client.send(request); });
    });
    // Only the connect limit can end it this early; the total limit is 30 s.
    ASSERT_EQ(pending.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(codeName(pending.get()), "timedOut");
}
