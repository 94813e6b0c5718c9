/*
 * Builds the errors the client throws, each with a message ready to show to the user. The
 * factories fill in only the details their code needs, and the constructor composes the text from
 * them once. ssoURL picks the authorisation address out of a response header and accepts it only
 * when it is a well-formed absolute URL.
 */
#include <GitHubKit/GitHubError.h>

#include "FormattingPrivate.h"

#include <cctype>
#include <vector>

namespace ostrel {

namespace {

// The reset time matters only for rateLimited and the status only for http; the other codes have
// fixed texts. A new code needs a case here, or its message is empty.
std::string messageFor(GitHubError::Code code, const std::optional<Date>& reset, int status)
{
    switch (code) {
    case GitHubError::Code::rateLimited:
        if (reset)
            return "GitHub rate limit reached. Try again at " + github::shortTime(*reset) + ".";
        return "GitHub rate limit reached. Try again later.";
    case GitHubError::Code::ssoRequired:
        return "Authorise this token for the organisation, then try again.";
    case GitHubError::Code::http:
        return "GitHub returned an error (" + std::to_string(status) + ").";
    case GitHubError::Code::unauthorized:
        return "GitHub did not accept this token.";
    case GitHubError::Code::notFound:
        return "Not found on GitHub, or this token cannot see it.";
    case GitHubError::Code::offline:
        return "You are offline, and there is no saved copy.";
    case GitHubError::Code::unreadable:
        return "GitHub sent a reply Ostrel MD could not read.";
    }
    return {};
}

// Rejects controls, space, DEL and every byte of non-ASCII text, which must be percent-encoded in
// a URL.
bool isURLCharacter(unsigned char c)
{
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return false;
    default:
        return true;
    }
}

// An absolute URL: a scheme, ":", and only characters a URL may hold (percent escapes well formed).
bool isValidAbsoluteURL(std::string_view text)
{
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    auto isAlpha = [](unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // A scheme starts with a letter; digits, "+", "-" and "." are accepted only after it.
    if (!isAlpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    auto isHex = [](unsigned char c) { return std::isxdigit(c) != 0; };
    for (size_t i = colon + 1; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isURLCharacter(c))
            return false;
        // Both digits must lie inside the text, so "%2" at the very end is refused before anything
        // past it is read.
        if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])))
            return false;
    }
    return true;
}

}

GitHubError::GitHubError(Code code, std::optional<Date> reset, std::optional<std::string> url, int status)
    : m_code(code)
    , m_reset(reset)
    , m_url(std::move(url))
    , m_status(status)
    , m_message(messageFor(code, reset, status))
{
}

GitHubError GitHubError::rateLimited(std::optional<Date> reset)
{
    return GitHubError(Code::rateLimited, reset);
}

GitHubError GitHubError::ssoRequired(std::optional<std::string> url)
{
    return GitHubError(Code::ssoRequired, {}, std::move(url));
}

GitHubError GitHubError::http(int status)
{
    return GitHubError(Code::http, {}, {}, status);
}

// Splits the value at semicolons and trims blanks around each piece. "required; url=X" gives
// "required" and "url=X", and X is returned if it is valid.
std::optional<std::string> GitHubError::ssoURL(std::string_view headerValue)
{
    size_t start = 0;
    while (start <= headerValue.size()) {
        size_t end = headerValue.find(';', start);
        if (end == std::string_view::npos)
            end = headerValue.size();
        std::string_view piece = headerValue.substr(start, end - start);
        while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
            piece.remove_prefix(1);
        while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
            piece.remove_suffix(1);
        if (piece.starts_with("url=")) {
            std::string_view rest = piece.substr(4);
            // The first "url=" piece decides: a malformed address gives nullopt, and later pieces
            // are not tried. The error can still be thrown without an address.
            if (!isValidAbsoluteURL(rest))
                return std::nullopt;
            return std::string(rest);
        }
        start = end + 1;
    }
    return std::nullopt;
}

}
