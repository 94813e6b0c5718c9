#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// A URL the client may connect to, in curl's normalised form.
struct HttpUrl {
    std::string text;
    std::string scheme;   // "https" or "http"
    std::string host;     // as in the URL; IPv6 literals keep their brackets
    std::string origin;   // scheme://host:port, to tell whether a redirect leaves the server

    bool isLoopback() const;
};

// Whether `host` is 127.0.0.0/8, ::1 or "localhost"; nothing else counts, not even names
// that happen to resolve to loopback.
bool isLoopbackHost(std::string_view host);

// Parses an absolute URL and checks that the client may use it. Throws HttpError: badUrl for
// anything but an absolute http(s) URL, insecureUrl for plain http to a non-loopback host.
HttpUrl checkedHttpUrl(std::string_view url);

// Resolves a Location header against the URL that sent it, then checks it as above.
HttpUrl checkedRedirect(const HttpUrl& base, std::string_view location);

}
