#pragma once

#include <PlatformKit/HttpMessage.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::testing {

struct RecordedRequest {
    std::string method;
    std::string target;   // as sent: path and query
    std::string path;     // the target without its query
    HttpHeaders headers;
    std::string body;
};

struct TestHttpResponse {
    // Sends `chunk` every `interval`, `count` times or, without a count, until the client goes
    // away or the server stops. The body's length is declared only when it is known and
    // `declaresLength` is set; otherwise the body ends when the connection closes.
    struct Stream {
        std::string chunk {};
        std::chrono::milliseconds interval { 1 };
        std::optional<std::size_t> count {};
        bool declaresLength = true;
    };

    int status = 200;
    HttpHeaders headers {};
    std::string body {};
    // Waits this long before answering; cut short when the server stops.
    std::chrono::milliseconds delay { 0 };
    // When set, replaces `body`.
    std::optional<Stream> stream {};
    // Closes the connection after the delay without sending anything.
    bool dropConnection = false;
};

// An HTTP/1.1 server on 127.0.0.1 (ephemeral port) for tests of network clients. It serves HTTPS
// from a certificate made at start-up, signed by a certificate authority of its own whose PEM file
// is caFile(); or plain HTTP. Every connection gets its own thread and one request, answered from
// the routes or the handler ("404" for the rest), then closed. Requests are recorded.
class TestHttpsServer {
public:
    enum class Scheme { https, http };
    enum class Certificate {
        trusted,           // signed by caFile(), names 127.0.0.1 and localhost
        unknownAuthority,  // signed by another authority than caFile()
        wrongHost,         // signed by caFile(), but names only another host
    };
    struct Options {
        Scheme scheme = Scheme::https;
        Certificate certificate = Certificate::trusted;
    };
    using Handler = std::function<TestHttpResponse(const RecordedRequest&)>;

    TestHttpsServer();
    explicit TestHttpsServer(Options options);
    ~TestHttpsServer();
    TestHttpsServer(const TestHttpsServer&) = delete;
    TestHttpsServer& operator=(const TestHttpsServer&) = delete;

    std::uint16_t port() const;
    // "https://127.0.0.1:PORT" followed by `pathAndQuery`.
    std::string url(std::string_view pathAndQuery = "/") const;
    // The authority's certificate, for HttpClientOptions::caFile. Empty for plain HTTP.
    const std::filesystem::path& caFile() const;

    // Answers requests for `path` (query ignored) with `response`.
    void route(std::string path, TestHttpResponse response);
    // Answers every request; takes precedence over routes.
    void setHandler(Handler handler);

    std::vector<RecordedRequest> requests() const;
    // Blocks until `count` requests have been recorded, or `timeout` has passed (false).
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;
    // Body bytes written to clients so far, streamed ones included.
    std::uint64_t bodyBytesSent() const;

    // Closes every connection and joins the threads; the destructor does it too.
    void stop();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
