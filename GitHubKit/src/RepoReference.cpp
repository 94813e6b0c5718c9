/*
 * Turns what a user typed or pasted into an owner, a repository name and, for links to a folder or
 * file, a ref and path. Input takes one of two routes: links are split into host and path and must
 * belong to the given web host, while anything else has to be exactly "owner/repo". Both routes
 * end in the same name checks, and input that fails on the way raises the one ParseError.
 */
#include <GitHubKit/RepoReference.h>

#include "TextPrivate.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace ostrel {

namespace {

// Spelled out for ASCII, so the answer does not depend on the locale as std::isalnum does.
bool isAlnum(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// 1 to 39 letters, digits and single hyphens; no hyphen at either end.
bool isValidOwner(std::string_view owner)
{
    if (owner.empty() || owner.size() > 39 || !isAlnum(owner.front()) || owner.back() == '-')
        return false;
    for (size_t i = 0; i < owner.size(); ++i) {
        char c = owner[i];
        if (isAlnum(c))
            continue;
        // Looking one character ahead catches doubled hyphens: "a-b" passes, "a--b" fails at the
        // first hyphen.
        if (c != '-' || (i + 1 < owner.size() && owner[i + 1] == '-'))
            return false;
    }
    return true;
}

bool isValidRepoName(std::string_view repo)
{
    if (repo.empty() || repo.size() > 100 || repo == "." || repo == "..")
        return false;
    return std::all_of(repo.begin(), repo.end(), [](char c) { return isAlnum(c) || c == '.' || c == '_' || c == '-'; });
}

std::string lowercased(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The host and the percent-decoded path of an absolute URL, or empty when the text is no URL
// with a host.
struct LinkParts {
    std::string host;
    std::string path;
};

std::optional<LinkParts> splitLink(std::string_view text)
{
    auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return std::nullopt;
    for (size_t i = 0; i < schemeEnd; ++i) {
        char c = text[i];
        bool allowed = isAlnum(c) || (i > 0 && (c == '+' || c == '-' || c == '.'));
        if (!allowed || (i == 0 && !std::isalpha(static_cast<unsigned char>(c))))
            return std::nullopt;
    }
    // Blanks, control characters, non-ASCII bytes and characters a URL must escape are refused
    // here, so the pieces cut out below are printable ASCII.
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`'
            || c == '{' || c == '|' || c == '}')
            return std::nullopt;
    }
    std::string_view rest = text.substr(schemeEnd + 3);
    auto authorityEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authorityEnd);
    std::string_view afterAuthority = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    // A "]" marks a bracketed IPv6 address, whose own colons must not be taken for a port
    // separator. Otherwise "github.com:443" yields "github.com", and "github.com:x" is refused.
    if (auto colon = host.rfind(':'); colon != std::string_view::npos && host.find(']') == std::string_view::npos) {
        std::string_view port = host.substr(colon + 1);
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        host = host.substr(0, colon);
    }
    if (host.empty())
        return std::nullopt;
    std::string_view path = afterAuthority.substr(0, afterAuthority.find_first_of("?#"));
    auto decodedPath = percentDecodedUTF8(path);
    if (!decodedPath)
        return std::nullopt;
    return LinkParts { std::string(host), std::move(*decodedPath) };
}

}

RepoReference::ParseError::ParseError(std::string_view webHost)
    : m_message("Enter owner/repo or a " + std::string(webHost) + " link, such as octocat/Hello-World.")
{
}

RepoReference RepoReference::parse(std::string_view typed, std::string_view webHost)
{
    std::string text(github::trimmed(typed));
    const std::string host(webHost);

    const std::string sshPrefix = "git@" + host + ":";
    if (text.starts_with(sshPrefix))
        text = "https://" + host + "/" + text.substr(sshPrefix.size());

    std::vector<std::string> segments;
    bool isLink = text.find("://") != std::string::npos || text.starts_with(host + "/")
        || text.starts_with("www." + host + "/");
    if (isLink) {
        if (text.find("://") == std::string::npos)
            text = "https://" + text;
        auto link = splitLink(text);
        if (!link)
            throw ParseError(webHost);
        std::string linkHost = lowercased(link->host);
        if (linkHost != lowercased(host) && linkHost != "www." + lowercased(host))
            throw ParseError(webHost);
        segments = github::splitPath(link->path);
        if (segments.size() < 2)
            throw ParseError(webHost);
    } else {
        // Split by hand because splitPath drops empty pieces. Here "octocat//notes" gives three
        // segments and is refused, and "octocat/" leaves an empty name for the checks below to
        // refuse.
        size_t start = 0;
        while (true) {
            size_t end = text.find('/', start);
            segments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
        if (segments.size() != 2)
            throw ParseError(webHost);
    }

    RepoReference reference;
    reference.owner = segments[0];
    reference.repo = segments[1];
    // The suffix goes before the name is checked, so a bare ".git" becomes empty and is refused.
    if (reference.repo.ends_with(".git"))
        reference.repo.resize(reference.repo.size() - 4);
    if (!isValidOwner(reference.owner) || !isValidRepoName(reference.repo))
        throw ParseError(webHost);

    // In "/octocat/notes/blob/main/docs/a.md" segment 3 gives the ref "main", and the segments
    // from 4 on give the path "docs/a.md". With nothing after the ref, the path is left unset.
    if (isLink && segments.size() >= 4 && (segments[2] == "tree" || segments[2] == "blob")) {
        reference.ref = segments[3];
        std::string joined = github::joinPath(segments, 4);
        if (!joined.empty()) {
            auto decoded = percentDecodedUTF8(joined);
            reference.path = decoded ? *decoded : joined;
        }
    }
    return reference;
}

}
