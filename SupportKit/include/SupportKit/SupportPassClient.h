#pragma once

#include <SupportKit/ServiceURL.h>
#include <SupportKit/SupportError.h>
#include <SupportKit/SupportPass.h>

#include <PlatformKit/HttpClient.h>

#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

// Obtains support passes from the support-pass service: by an e-mailed six-digit code (start,
// then confirm) or from a Sign in with Apple identity token. The calls block until the answer
// is in, so callers run them on a worker; one client may serve several threads at once.
// Every call throws SupportError only (offline also when `stop` ends the request).
class SupportPassClient {
public:
    // `session` must outlive the client. `product` goes out as "productId" with every request.
    SupportPassClient(ServiceURL base, std::string product, const HttpClient& session);

    const ServiceURL& base() const { return m_base; }
    const std::string& product() const { return m_product; }

    // Asks the service to mail a confirmation code to `email`. Any 2xx answer is success.
    void start(const std::string& email, std::stop_token stop = {}) const;
    // Exchanges the address and the code as typed for a pass.
    SupportPass confirm(const std::string& email, const std::string& code, std::stop_token stop = {}) const;
    // Exchanges a Sign in with Apple identity token and the nonce of that sign-in for a pass.
    SupportPass confirmWithApple(const std::string& identityToken, const std::string& nonce,
        std::stop_token stop = {}) const;

    // 32 bytes from the system's cryptographic random source as 64 lower-case hex digits.
    static std::string nonce();
    // The SHA-256 of the text's UTF-8 bytes as 64 lower-case hex digits.
    static std::string sha256(std::string_view text);

private:
    std::string postMembers(std::string_view path, const std::vector<std::pair<std::string, std::string>>& members,
        std::stop_token stop) const;

    ServiceURL m_base;
    std::string m_product;
    const HttpClient* m_session;
};

}
