#pragma once

#include <RenderKit/AssetSchemeHandler.h>

#include <PlatformKit/HttpClient.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>

namespace ostrel {

// One remote image fetched for an export. Only https, only an "image/" type, never more than
// `maxBytes`, which ends the transfer as soon as it is passed. The time-out bounds the whole
// download, so a server that trickles bytes cannot hold an export open; `idleTimeout` gives up
// earlier on a server that sends nothing.
struct RemoteImageLimits {
    std::size_t maxBytes = 64ull * 1024 * 1024;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(15);
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
};

struct RemoteImage {
    using Limits = RemoteImageLimits;

    // Blocks (run it on a worker). Nothing on any failure: another scheme, a transport error,
    // a time-out, a body over the limit, a type that is not an image.
    static std::optional<AssetData> fetch(const HttpClient& client, const std::string& url, const Limits& limits,
        std::stop_token stop = {});
    // The MIME type of a Content-Type value: the part before any parameter, trimmed.
    static std::string mimeType(std::string_view contentType);
};

}
