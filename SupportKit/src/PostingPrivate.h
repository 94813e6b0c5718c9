#pragma once

#include <PlatformKit/HttpClient.h>

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

namespace ostrel::support {

// Both services answer with small JSON; a larger body ends the transfer and counts as failed.
inline constexpr std::size_t maxAnswerBytes = 1u << 20;
inline constexpr std::chrono::seconds requestTimeout { 30 };

// POSTs `body` as compact JSON to `url` and returns whatever status came back. Throws
// SupportError: offline when no response arrived, failed (status 0) for an oversized answer.
HttpResponse post(const HttpClient& session, const std::string& url, HttpHeaders headers,
    const nlohmann::json& body, std::stop_token stop);

}
