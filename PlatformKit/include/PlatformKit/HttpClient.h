#pragma once

#include <PlatformKit/HttpError.h>
#include <PlatformKit/HttpMessage.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace ostrel {

struct HttpClientOptions {
    // Certificate authorities to trust instead of the system's store (tests pass their own).
    // Peer and host name checks are always on.
    std::filesystem::path caFile {};
    std::chrono::milliseconds connectTimeout = std::chrono::seconds(15);
    // Redirects followed per request; only to https, or to http on loopback.
    int maxRedirects = 5;
    // Refuse a redirect to another scheme (https to loopback http) as an insecure URL.
    bool redirectsKeepScheme = false;
    std::string userAgent = "OstrelMD";
};

// A blocking HTTP client over libcurl. Meant for worker threads: send() blocks until the
// response has arrived. One client may be used from several threads at once; they share
// name-resolution and TLS session caches and a pool of connections. The first client sets
// SIGPIPE to be ignored if it still has its default action, so a peer that hangs up cannot
// end the process.
class HttpClient {
public:
    explicit HttpClient(HttpClientOptions options = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request, following redirects, and returns the final response whatever its
    // status. Throws HttpError when no response arrives: refused URL, transport failure,
    // time limit, size limit, or `stop` being triggered (code cancelled, promptly, from any
    // thread). Authorization and Cookie headers are dropped when a redirect leaves the origin.
    HttpResponse send(const HttpRequest& request, std::stop_token stop = {}) const;

    const HttpClientOptions& options() const { return m_options; }

private:
    struct Shared;

    HttpClientOptions m_options;
    std::unique_ptr<Shared> m_shared;
};

}
