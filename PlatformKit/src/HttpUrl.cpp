/*
 * Turns URL text into an HttpUrl the client may connect to, or throws HttpError. Both entry points
 * reject empty text, spaces and control characters, let curl parse into a handle, and end in
 * checked(), which holds the rules on scheme, host and encryption. A redirect therefore meets the
 * same rules as a first request.
 */
#include "HttpUrlPrivate.h"

#include "CurlLibrary.h"

#include <PlatformKit/HttpError.h>
#include <PlatformKit/HttpMessage.h>

#include <arpa/inet.h>

#include <memory>

namespace ostrel {

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { CurlLibrary::get().urlCleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

struct CurlStringDeleter {
    void operator()(char* text) const { CurlLibrary::get().freeString(text); }
};

// Copies one component out of the handle and frees curl's string. A component that is absent or
// cannot be read comes back empty, which checked() relies on.
std::string part(CURLU* url, CURLUPart which, unsigned flags = 0)
{
    char* raw = nullptr;
    if (CurlLibrary::get().urlGet(url, which, &raw, flags) != CURLUE_OK || !raw)
        return {};
    std::unique_ptr<char, CurlStringDeleter> owned(raw);
    return owned.get();
}

HttpUrl checked(CURLU* url)
{
    HttpUrl result;
    result.scheme = part(url, CURLUPART_SCHEME);
    result.host = part(url, CURLUPART_HOST);
    result.text = part(url, CURLUPART_URL);
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none: https gives 443.
    // Origins with an implied and an explicit default port thus compare equal.
    std::string port = part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if ((result.scheme != "https" && result.scheme != "http") || result.host.empty() || result.text.empty())
        throw HttpError(HttpErrorCode::badUrl, "HttpClient: only http and https URLs can be requested");
    result.origin = result.scheme + "://" + result.host + ":" + port;
    if (result.scheme == "http" && !result.isLoopback())
        throw HttpError(HttpErrorCode::insecureUrl,
            "HttpClient: refused an unencrypted connection to " + result.host);
    return result;
}

bool hasControlOrSpace(std::string_view text)
{
    // Unsigned, because a signed char would make UTF-8 bytes from 0x80 up negative and so match c
    // <= 0x20.
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

}

bool HttpUrl::isLoopback() const
{
    return isLoopbackHost(host);
}

bool isLoopbackHost(std::string_view host)
{
    if (HttpHeaders::namesEqual(host, "localhost"))
        return true;
    if (host == "[::1]" || host == "::1")
        return true;
    // inet_pton needs a terminated string, which a string_view does not promise.
    std::string text(host);
    in_addr address {};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

HttpUrl checkedHttpUrl(std::string_view url)
{
    if (url.empty() || hasControlOrSpace(url))
        throw HttpError(HttpErrorCode::badUrl, "HttpClient: not a valid URL");
    const CurlLibrary& curl = CurlLibrary::get();
    UrlHandle handle(curl.url());
    if (!handle)
        throw HttpError(HttpErrorCode::other, "HttpClient: out of memory");
    // CURLU_NON_SUPPORT_SCHEME lets curl parse schemes it cannot transfer, so checked() rejects
    // them with its own message.
    if (curl.urlSet(handle.get(), CURLUPART_URL, std::string(url).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        throw HttpError(HttpErrorCode::badUrl, "HttpClient: not a valid URL");
    return checked(handle.get());
}

HttpUrl checkedRedirect(const HttpUrl& base, std::string_view location)
{
    if (location.empty() || hasControlOrSpace(location))
        throw HttpError(HttpErrorCode::badUrl, "HttpClient: the server redirected to an invalid URL");
    const CurlLibrary& curl = CurlLibrary::get();
    UrlHandle handle(curl.url());
    if (!handle)
        throw HttpError(HttpErrorCode::other, "HttpClient: out of memory");
    // Order matters: curl resolves the second URL against the one already in the handle, so a
    // relative location keeps the base's scheme and host.
    if (curl.urlSet(handle.get(), CURLUPART_URL, base.text.c_str(), 0) != CURLUE_OK
        || curl.urlSet(handle.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_NON_SUPPORT_SCHEME)
            != CURLUE_OK)
        throw HttpError(HttpErrorCode::badUrl, "HttpClient: the server redirected to an invalid URL");
    return checked(handle.get());
}

}
