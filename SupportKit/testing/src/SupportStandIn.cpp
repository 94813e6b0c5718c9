#include <SupportKitTesting/SupportStandIn.h>

#include <SupportKit/SupportPass.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <mutex>

namespace ostrel::testing {

namespace {

constexpr const char* gatewayPrefix = "/gateway";
constexpr const char* licensingPrefix = "/licensing";

TestHttpResponse json(int status, const nlohmann::json& body)
{
    TestHttpResponse response;
    response.status = status;
    response.headers.set("Content-Type", "application/json");
    response.body = body.dump();
    return response;
}

TestHttpResponse failure(int status, const char* code)
{
    return json(status, { { "error", { { "code", code } } } });
}

// The members of a JSON object that are all texts; empty when the body is anything else.
std::optional<std::map<std::string, std::string>> textMembers(const std::string& body)
{
    auto value = nlohmann::json::parse(body, nullptr, false);
    if (!value.is_object())
        return std::nullopt;
    std::map<std::string, std::string> members;
    for (auto& [key, member] : value.items()) {
        if (!member.is_string())
            return std::nullopt;
        members[key] = member.get<std::string>();
    }
    return members;
}

bool hasAll(const std::map<std::string, std::string>& members, std::initializer_list<const char*> keys)
{
    for (const char* key : keys) {
        if (!members.contains(key))
            return false;
    }
    return true;
}

}

struct SupportStandIn::State {
    explicit State(Options options)
        : options(std::move(options))
        , server(TestHttpsServer::Options { this->options.scheme, TestHttpsServer::Certificate::trusted })
    {
    }

    Options options;
    TestHttpsServer server;
    mutable std::mutex lock;
    std::map<Route, TestHttpResponse> faults;
    std::map<std::string, std::string> mailedCodes; // address -> code
    std::vector<std::string> passes;
    std::set<std::string> revoked;
    int tickets = 0;
};

SupportStandIn::SupportStandIn()
    : SupportStandIn(Options {})
{
}

SupportStandIn::SupportStandIn(Options options)
    : m_state(std::make_unique<State>(std::move(options)))
{
    m_state->server.setHandler([this](const RecordedRequest& request) -> TestHttpResponse {
        auto route = routeOf(request.path);
        if (!route)
            return json(404, { { "error", "not_found" }, { "message", "No such route." } });
        std::lock_guard lock(m_state->lock);
        if (auto fault = m_state->faults.find(*route); fault != m_state->faults.end())
            return fault->second;
        if (request.method != "POST")
            return json(405, { { "error", "method" } });
        auto members = textMembers(request.body);
        if (!members)
            return json(400, { { "error", "invalid" }, { "message", "The body is not a JSON object of texts." } });

        switch (*route) {
        case Route::start: {
            if (!hasAll(*members, { "productId", "email" }))
                return json(400, { { "error", "invalid" } });
            const auto& email = (*members)["email"];
            if (email.find('@') == std::string::npos)
                return failure(400, "EMAIL_INVALID");
            m_state->mailedCodes[email] = code;
            return json(200, { { "ok", true } });
        }
        case Route::confirm:
        case Route::apple: {
            std::string email;
            if (*route == Route::confirm) {
                if (!hasAll(*members, { "productId", "email", "code" }))
                    return json(400, { { "error", "invalid" } });
                email = (*members)["email"];
                auto mailed = m_state->mailedCodes.find(email);
                if (mailed == m_state->mailedCodes.end() || mailed->second != (*members)["code"])
                    return failure(400, "SUPPORT_CODE_INVALID");
                m_state->mailedCodes.erase(mailed);
            } else {
                if (!hasAll(*members, { "productId", "identityToken", "nonce" }))
                    return json(400, { { "error", "invalid" } });
                if ((*members)["identityToken"] != "apple-token")
                    return failure(401, "APPLE_TOKEN_INVALID");
                email = "apple@example.com";
            }
            std::string pass = "pass-" + std::to_string(m_state->passes.size() + 1);
            m_state->passes.push_back(pass);
            auto expiresAt = std::chrono::system_clock::now() + m_state->options.passLifetime;
            return json(200, { { "data", { { "pass", pass }, { "email", email }, { "expiresAt", formatInternetDate(expiresAt) } } } });
        }
        case Route::ticket:
        case Route::senderTicket: {
            if (!hasAll(*members, { "subject", "product", "body", "website" }))
                return json(400, { { "error", "invalid" }, { "message", "A member is missing." } });
            auto authorization = request.headers.value("Authorization").value_or("");
            std::string bearer = authorization.starts_with("Bearer ") ? authorization.substr(7) : "";
            bool known = std::find(m_state->passes.begin(), m_state->passes.end(), bearer) != m_state->passes.end();
            if (*route == Route::ticket || !known || m_state->revoked.contains(bearer))
                return json(401, { { "error", "unauthorised" } });
            char reference[16];
            std::snprintf(reference, sizeof reference, "SUP-%04d", ++m_state->tickets);
            return json(201, { { "reference", reference }, { "status", "open" } });
        }
        }
        return json(404, {});
    });
}

SupportStandIn::~SupportStandIn()
{
    m_state->server.stop();
}

std::string SupportStandIn::gatewayURL() const
{
    return m_state->server.url(gatewayPrefix);
}

std::string SupportStandIn::licensingURL() const
{
    return m_state->server.url(licensingPrefix);
}

const std::string& SupportStandIn::tenant() const
{
    return m_state->options.tenant;
}

const std::filesystem::path& SupportStandIn::caFile() const
{
    return m_state->server.caFile();
}

std::string SupportStandIn::configJSON() const
{
    return nlohmann::json { { "gateway", gatewayURL() }, { "tenant", tenant() }, { "licensing", licensingURL() } }.dump();
}

std::optional<SupportStandIn::Route> SupportStandIn::routeOf(const std::string& path) const
{
    const std::string gateway = std::string(gatewayPrefix) + "/api/" + m_state->options.tenant + "/";
    const std::string licensing = std::string(licensingPrefix) + "/api/public/support-passes/";
    if (path == gateway + "support/tickets")
        return Route::ticket;
    if (path == gateway + "support/me/tickets")
        return Route::senderTicket;
    if (path == licensing + "start")
        return Route::start;
    if (path == licensing + "confirm")
        return Route::confirm;
    if (path == licensing + "apple")
        return Route::apple;
    return std::nullopt;
}

void SupportStandIn::setFault(Route route, TestHttpResponse answer)
{
    std::lock_guard lock(m_state->lock);
    m_state->faults[route] = std::move(answer);
}

void SupportStandIn::clearFault(Route route)
{
    std::lock_guard lock(m_state->lock);
    m_state->faults.erase(route);
}

void SupportStandIn::revoke(const std::string& pass)
{
    std::lock_guard lock(m_state->lock);
    m_state->revoked.insert(pass);
}

std::vector<std::string> SupportStandIn::passes() const
{
    std::lock_guard lock(m_state->lock);
    return m_state->passes;
}

std::vector<RecordedRequest> SupportStandIn::requests() const
{
    return m_state->server.requests();
}

std::vector<RecordedRequest> SupportStandIn::requests(Route route) const
{
    std::vector<RecordedRequest> result;
    for (auto& request : requests()) {
        if (routeOf(request.path) == route)
            result.push_back(request);
    }
    return result;
}

bool SupportStandIn::waitForRequests(std::size_t count) const
{
    return m_state->server.waitForRequests(count);
}

TestHttpsServer& SupportStandIn::server()
{
    return m_state->server;
}

}
