#include <SupportKit/SupportPassClient.h>

#include "PostingPrivate.h"

#include <PlatformKit/Sha256.h>

#include <nlohmann/json.hpp>

namespace ostrel {

namespace {

constexpr std::string_view startPath = "api/public/support-passes/start";
constexpr std::string_view confirmPath = "api/public/support-passes/confirm";
constexpr std::string_view applePath = "api/public/support-passes/apple";

// The service's error code of a failure body {"error": {"code": "..."}}; empty otherwise.
std::optional<std::string> failureCode(std::string_view body)
{
    auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    auto error = value.find("error");
    if (error == value.end() || !error->is_object())
        return std::nullopt;
    auto code = error->find("code");
    if (code == error->end() || !code->is_string())
        return std::nullopt;
    return code->get<std::string>();
}

[[noreturn]] void throwFailure(const HttpResponse& response)
{
    if (auto code = failureCode(response.body)) {
        if (*code == "EMAIL_INVALID")
            throw SupportError(SupportError::Code::emailInvalid);
        if (*code == "SUPPORT_CODE_INVALID")
            throw SupportError(SupportError::Code::codeInvalid);
        if (*code == "APPLE_TOKEN_INVALID")
            throw SupportError(SupportError::Code::appleNotAccepted);
        if (*code == "APPLE_EMAIL_MISSING")
            throw SupportError(SupportError::Code::appleEmailMissing);
    }
    switch (response.status) {
    case 429:
        throw SupportError(SupportError::Code::tooManyRequests);
    case 503:
    case 404:
        throw SupportError(SupportError::Code::unavailable);
    default:
        throw SupportError::failed(response.status);
    }
}

// The pass of a successful confirmation {"data": {...}}; a body without one counts as a
// failed answer with status 200, whatever 2xx status came.
SupportPass readPass(std::string_view body)
{
    auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (value.is_object()) {
        auto data = value.find("data");
        if (data != value.end() && data->is_object()) {
            if (auto pass = SupportPass::decode(data->dump()))
                return *pass;
        }
    }
    throw SupportError::failed(200);
}

}

SupportPassClient::SupportPassClient(ServiceURL base, std::string product, const HttpClient& session)
    : m_base(std::move(base))
    , m_product(std::move(product))
    , m_session(&session)
{
}

void SupportPassClient::start(const std::string& email, std::stop_token stop) const
{
    postMembers(startPath, { { "email", email } }, stop);
}

SupportPass SupportPassClient::confirm(const std::string& email, const std::string& code, std::stop_token stop) const
{
    return readPass(postMembers(confirmPath, { { "email", email }, { "code", code } }, stop));
}

SupportPass SupportPassClient::confirmWithApple(const std::string& identityToken, const std::string& nonce,
    std::stop_token stop) const
{
    return readPass(postMembers(applePath, { { "identityToken", identityToken }, { "nonce", nonce } }, stop));
}

std::string SupportPassClient::postMembers(std::string_view path,
    const std::vector<std::pair<std::string, std::string>>& members, std::stop_token stop) const
{
    nlohmann::json body = { { "productId", m_product } };
    for (const auto& [key, value] : members)
        body[key] = value;
    HttpHeaders headers { { "Content-Type", "application/json" } };
    auto response = support::post(*m_session, m_base.appending(path), std::move(headers), body, stop);
    if (response.status < 200 || response.status > 299)
        throwFailure(response);
    return std::move(response.body);
}

std::string SupportPassClient::nonce()
{
    auto bytes = randomBytes(32);
    return hexString(bytes);
}

std::string SupportPassClient::sha256(std::string_view text)
{
    return sha256Hex(text);
}

}
