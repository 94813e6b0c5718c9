/*
 * Fetches an image over HTTPS within the given time and size limits and returns its bytes with
 * their media type. Refused addresses, HTTP errors and answers that are not images all end in an
 * empty result.
 */
#include <RenderKit/RemoteImage.h>

#include <PlatformKit/HttpError.h>

#include <glib.h>

namespace ostrel {

std::string RemoteImage::mimeType(std::string_view contentType)
{
    // Without a semicolon the end is npos and the whole value is kept; " image/png ; q=1" becomes
    // "image/png".
    auto end = contentType.find(';');
    std::string_view type = contentType.substr(0, end);
    while (!type.empty() && g_ascii_isspace(type.front()))
        type.remove_prefix(1);
    while (!type.empty() && g_ascii_isspace(type.back()))
        type.remove_suffix(1);
    return std::string(type);
}

std::optional<AssetData> RemoteImage::fetch(const HttpClient& client, const std::string& url, const Limits& limits,
    std::stop_token stop)
{
    if (g_ascii_strncasecmp(url.c_str(), "https://", 8) != 0)
        return std::nullopt;
    HttpRequest request;
    request.url = url;
    request.timeout = limits.timeout;
    request.idleTimeout = limits.idleTimeout;
    request.maxResponseBytes = limits.maxBytes;
    HttpResponse response;
    try {
        response = client.send(request, stop);
    } catch (const HttpError&) {
        // Only HttpError is turned into an empty result; other exceptions reach the caller.
        return std::nullopt;
    }
    auto contentType = response.headers.value("Content-Type");
    if (!contentType)
        return std::nullopt;
    std::string type = mimeType(*contentType);
    if (!type.starts_with("image/") || response.body.size() > limits.maxBytes)
        return std::nullopt;
    return AssetData { std::move(response.body), std::move(type) };
}

}
