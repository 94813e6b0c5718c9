/*
 * Decides whether a string is a well-formed URI reference by cutting it apart in place, without
 * building a parsed result. isUriReference takes the fragment off first, then the query, then an
 * optional scheme, and gives what is left to the authority and path checks. The component checks
 * mostly share consistsOf and differ in the extra characters they allow. Nothing is kept between
 * calls, and bytes outside ASCII match no character class, so such characters pass only when
 * percent-encoded.
 */
#include <ExportKit/UriReference.h>

#include <arpa/inet.h>

#include <string>

namespace ostrel {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelim(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// Whether every character is unreserved, a sub-delimiter, one of `extra`, or part of a
// complete percent-encoding.
bool consistsOf(std::string_view text, std::string_view extra)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must lie inside the text. For "%4" at i = 0, i + 2 equals the size of 2,
            // so it is refused before text[i + 2] is read.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2]))
                return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelim(c) && extra.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}

bool isPath(std::string_view text) { return consistsOf(text, ":@/"); }
bool isQueryOrFragment(std::string_view text) { return consistsOf(text, ":@/?"); }

bool isScheme(std::string_view text)
{
    if (text.empty() || !isAlpha(text.front()))
        return false;
    for (char c : text) {
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

bool isIPLiteral(std::string_view text)
{
    // IPvFuture: "v" 1*HEXDIG "." 1*( unreserved / sub-delims / ":" )
    if (!text.empty() && (text.front() == 'v' || text.front() == 'V')) {
        const std::size_t dot = text.find('.');
        // dot < 2 refuses "v.x", which has no hex digit before the dot, and the last test refuses
        // "v1.", which has nothing after it.
        if (dot == std::string_view::npos || dot < 2 || dot + 1 >= text.size())
            return false;
        for (char c : text.substr(1, dot - 1)) {
            if (!isHexDigit(c))
                return false;
        }
        for (char c : text.substr(dot + 1)) {
            if (!isUnreserved(c) && !isSubDelim(c) && c != ':')
                return false;
        }
        return true;
    }
    // IPv6address, including the dotted IPv4 tail; zone identifiers are not part of RFC 3986.
    if (text.size() > 45)
        return false;
    // Refusing other bytes here also keeps out an embedded null, at which inet_pton would stop
    // reading and accept the part before it.
    for (char c : text) {
        if (!isHexDigit(c) && c != ':' && c != '.')
            return false;
    }
    unsigned char address[16];
    return inet_pton(AF_INET6, std::string(text).c_str(), address) == 1;
}

bool isAuthority(std::string_view text)
{
    // The first '@' ends the user information. A second one fails later, since neither host nor
    // port allows it.
    const std::size_t at = text.find('@');
    if (at != std::string_view::npos) {
        if (!consistsOf(text.substr(0, at), ":"))
            return false;
        text.remove_prefix(at + 1);
    }
    // Stays empty when there is no port, and the digit loop then passes. "host:" passes the same
    // way.
    std::string_view port;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || !isIPLiteral(text.substr(1, close - 1)))
            return false;
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return false;
            port = rest.substr(1);
        }
    } else {
        const std::size_t colon = text.find(':');
        std::string_view host = text.substr(0, colon);
        if (!consistsOf(host, ""))
            return false;
        if (colon != std::string_view::npos)
            port = text.substr(colon + 1);
    }
    for (char c : port) {
        if (!isDigit(c))
            return false;
    }
    return true;
}

}

bool isUriReference(std::string_view text)
{
    std::string_view rest = text;
    // The fragment goes first because it may hold '?', ':' and '/', which must not be taken for
    // delimiters of the parts before it.
    const std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        if (!isQueryOrFragment(rest.substr(hash + 1)))
            return false;
        rest = rest.substr(0, hash);
    }
    const std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        if (!isQueryOrFragment(rest.substr(question + 1)))
            return false;
        rest = rest.substr(0, question);
    }

    bool hasScheme = false;
    const std::size_t colon = rest.find(':');
    // A prefix that is no scheme leaves rest untouched. "1a:b" therefore reaches the first-segment
    // check below with its colon and is refused there.
    if (colon != std::string_view::npos && isScheme(rest.substr(0, colon))) {
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos || colon < slash) {
            hasScheme = true;
            rest.remove_prefix(colon + 1);
        }
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        if (!isAuthority(rest.substr(0, slash)))
            return false;
        return slash == std::string_view::npos || isPath(rest.substr(slash));
    }
    if (!isPath(rest))
        return false;
    if (!hasScheme && !rest.starts_with('/')) {
        // path-noscheme: a first segment with a colon would read as a scheme.
        const std::string_view firstSegment = rest.substr(0, rest.find('/'));
        if (firstSegment.find(':') != std::string_view::npos)
            return false;
    }
    return true;
}

}
