#pragma once

#include <PlatformKitTesting/TestHttpsServer.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::testing {

// A stand-in of the support service and the support-pass service on one loopback server, for
// tests of the clients, the model and the window. By default it plays a scripted service:
//   start   mails the code 123456 to any address with an "@" (else EMAIL_INVALID);
//   confirm gives a new pass for the address and its code (else SUPPORT_CODE_INVALID);
//   apple   gives a pass for the identity token "apple-token" (else APPLE_TOKEN_INVALID);
//   tickets with a bearer of a pass it gave and did not revoke get a reference ("SUP-0001", ...);
//           any other bearer, or none, gets 401.
// A fault set on a route replaces the script there (a fixed answer, a delay, a dropped connection).
class SupportStandIn {
public:
    enum class Route { start, confirm, apple, ticket, senderTicket };

    struct Options {
        TestHttpsServer::Scheme scheme = TestHttpsServer::Scheme::https;
        std::string tenant = "ostrel";
        std::chrono::seconds passLifetime = std::chrono::hours(24 * 30);
    };

    static constexpr const char* code = "123456";

    SupportStandIn();
    explicit SupportStandIn(Options options);
    ~SupportStandIn();
    SupportStandIn(const SupportStandIn&) = delete;
    SupportStandIn& operator=(const SupportStandIn&) = delete;

    // Base URLs of the ticket gateway and the pass service (different paths of the one server).
    std::string gatewayURL() const;
    std::string licensingURL() const;
    const std::string& tenant() const;
    // The certificate authority to trust for https; empty for plain http.
    const std::filesystem::path& caFile() const;
    // A support.json that names this stand-in.
    std::string configJSON() const;

    // The route a request path belongs to; empty for any other path.
    std::optional<Route> routeOf(const std::string& path) const;

    void setFault(Route route, TestHttpResponse answer);
    void clearFault(Route route);
    // Tickets with this bearer are answered 401 from now on.
    void revoke(const std::string& pass);
    // The passes given so far, oldest first.
    std::vector<std::string> passes() const;

    std::vector<RecordedRequest> requests() const;
    std::vector<RecordedRequest> requests(Route route) const;
    bool waitForRequests(std::size_t count) const;

    TestHttpsServer& server();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

}
