#pragma once

#include <PlatformKit/Clock.h>

#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The failures that the GitHub client recognises. Each carries the message users see.
class GitHubError : public std::exception {
public:
    enum class Code {
        rateLimited,
        ssoRequired,
        http,
        unauthorized,
        notFound,
        offline,
        unreadable,
    };

    static GitHubError rateLimited(std::optional<Date> reset);
    static GitHubError ssoRequired(std::optional<std::string> url);
    static GitHubError http(int status);
    static GitHubError unauthorized() { return GitHubError(Code::unauthorized); }
    static GitHubError notFound() { return GitHubError(Code::notFound); }
    static GitHubError offline() { return GitHubError(Code::offline); }
    static GitHubError unreadable() { return GitHubError(Code::unreadable); }

    // The authorisation address in an "X-GitHub-SSO" header value: the first piece (split at
    // ";", blanks and tabs trimmed) that begins with "url=". Empty when there is none or the
    // rest is no valid absolute URL.
    static std::optional<std::string> ssoURL(std::string_view headerValue);

    Code code() const { return m_code; }
    // Set only for rateLimited, when the reset time is known.
    const std::optional<Date>& reset() const { return m_reset; }
    // Set only for ssoRequired, when GitHub sent the address.
    const std::optional<std::string>& url() const { return m_url; }
    // The HTTP status of `http`; 0 for every other code.
    int status() const { return m_status; }

    // The user message; rate-limit resets are given as a short time in the user's locale.
    const std::string& errorDescription() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    friend bool operator==(const GitHubError& a, const GitHubError& b)
    {
        return a.m_code == b.m_code && a.m_reset == b.m_reset && a.m_url == b.m_url && a.m_status == b.m_status;
    }

private:
    explicit GitHubError(Code code, std::optional<Date> reset = {}, std::optional<std::string> url = {}, int status = 0);

    Code m_code;
    std::optional<Date> m_reset;
    std::optional<std::string> m_url;
    int m_status;
    std::string m_message;
};

}
