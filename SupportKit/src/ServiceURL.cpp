/*
 * Checks the text of a service address and extends its path. parse() cuts the text into scheme,
 * authority and remainder, tests host and port with the helpers, and stores the text with the
 * offset where its path ends. appending() relies on that offset to insert encoded components ahead
 * of any query or fragment.
 */
#include <SupportKit/ServiceURL.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>

namespace ostrel {

namespace {

bool hasControlOrSpace(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f;
    });
}

std::string lowercased(std::string_view text)
{
    std::string result(text);
    for (auto& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return result;
}

bool isLoopbackHost(std::string_view host)
{
    if (lowercased(host) == "localhost" || host == "[::1]")
        return true;
    std::string text(host);
    in_addr address {};
    if (inet_pton(AF_INET, text.c_str(), &address) != 1)
        return false;
    return (ntohl(address.s_addr) >> 24) == 127;
}

bool isHostCharacter(char c)
{
    auto byte = static_cast<unsigned char>(c);
    return std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' || byte >= 0x80;
}

bool isValidHost(std::string_view host)
{
    if (host.empty())
        return false;
    if (host.front() == '[') {
        // Brackets must enclose at least one character, and the part between them must read as an
        // IPv6 address.
        if (host.size() < 3 || host.back() != ']')
            return false;
        std::string inner(host.substr(1, host.size() - 2));
        in6_addr address {};
        return inet_pton(AF_INET6, inner.c_str(), &address) == 1;
    }
    return std::all_of(host.begin(), host.end(), isHostCharacter);
}

bool isValidPort(std::string_view port)
{
    // Five digits at most keep std::stoi in range. 65535 passes, 65536 does not.
    if (port.empty() || port.size() > 5)
        return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoi(std::string(port)) <= 65535;
}

bool isPathCharacter(unsigned char c)
{
    if (std::isalnum(c))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '~': case '!': case '$': case '&': case '\'': case '(': case ')':
    case '*': case '+': case ',': case ';': case '=': case ':': case '@':
        return true;
    default:
        return false;
    }
}

void appendEncoded(std::string& out, std::string_view component)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Works byte by byte, so a space (0x20) becomes "%20". A percent sign is encoded as well, so
    // callers pass plain, not already encoded, text.
    for (char c : component) {
        auto byte = static_cast<unsigned char>(c);
        if (isPathCharacter(byte)) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0f];
        }
    }
}

}

std::optional<ServiceURL> ServiceURL::parse(std::string_view text)
{
    // This also refuses NUL bytes, which would otherwise end the c_str() copies given to inet_pton
    // early.
    if (text.empty() || hasControlOrSpace(text))
        return std::nullopt;
    auto separator = text.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::string scheme = lowercased(text.substr(0, separator));
    if (scheme != "https" && scheme != "http")
        return std::nullopt;
    std::string_view rest = text.substr(separator + 3);
    auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    if (authority.find('@') != std::string_view::npos)
        return std::nullopt;
    std::string_view host = authority;
    std::string_view port;
    auto colon = authority.rfind(':');
    // A colon with a bracket after it is part of an IPv6 address: "[::1]" has no port,
    // "[::1]:8080" has port 8080. A colon with nothing after it is refused.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (!isValidPort(port))
            return std::nullopt;
    }
    if (!isValidHost(host))
        return std::nullopt;
    if (scheme == "http" && !isLoopbackHost(host))
        return std::nullopt;

    ServiceURL url;
    // Only the scheme is lowercased. The host keeps its spelling, so addresses differing in host
    // case compare unequal.
    url.m_text = scheme + "://" + std::string(rest);
    auto pathEnd = url.m_text.find_first_of("?#", scheme.size() + 3);
    url.m_pathEnd = pathEnd == std::string::npos ? url.m_text.size() : pathEnd;
    return url;
}

std::string ServiceURL::appending(std::string_view path) const
{
    std::string result = m_text.substr(0, m_pathEnd);
    std::size_t start = 0;
    // With a base ending in "/v1?x=1", the path "api//a b" gives "/v1/api/a%20b?x=1". The bound
    // includes path.size() so that the last component is handled by the same steps; an empty path
    // adds nothing.
    while (start <= path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view component = path.substr(start, end - start);
        if (!component.empty()) {
            if (result.back() != '/')
                result += '/';
            appendEncoded(result, component);
        }
        start = end + 1;
    }
    result += m_text.substr(m_pathEnd);
    return result;
}

}
