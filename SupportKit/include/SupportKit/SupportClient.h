#pragma once

#include <SupportKit/ServiceURL.h>
#include <SupportKit/SupportError.h>
#include <SupportKit/SupportReceipt.h>
#include <SupportKit/SupportRequest.h>

#include <PlatformKit/HttpClient.h>

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace ostrel {

// Sends tickets to the support service's gateway. Holds no state between calls and never
// retries. send() blocks until the answer is in, so callers run it on a worker; one client may
// serve several threads at once.
class SupportClient {
public:
    // `session` must outlive the client.
    SupportClient(ServiceURL base, std::string tenant, const HttpClient& session);

    const ServiceURL& base() const { return m_base; }
    const std::string& tenant() const { return m_tenant; }

    // Posts the ticket, to the sender's own endpoint when a bearer is given (even an empty one).
    // Returns the service's receipt; throws SupportError only (offline also when `stop` ends
    // the request).
    SupportReceipt send(const SupportRequest& request, const std::optional<std::string>& bearer,
        std::stop_token stop = {}) const;

    // The bearer as it goes into the header: marker lines of a pasted block ("-----BEGIN ...")
    // dropped, the remaining lines joined, and every whitespace character removed.
    static std::string normalisedBearer(std::string_view text);

private:
    ServiceURL m_base;
    std::string m_tenant;
    const HttpClient* m_session;
};

}
