/*
 * Sends a ticket in one blocking exchange: send() picks the endpoint, builds headers and JSON,
 * posts them through support::post and turns the status into a receipt or a SupportError. The
 * bearer is first cleaned by normalisedBearer(), which works on code points so that Unicode spaces
 * and line breaks are recognised too. Calls share only the members set in the constructor.
 */
#include <SupportKit/SupportClient.h>

#include "PostingPrivate.h"

#include <nlohmann/json.hpp>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <vector>

namespace ostrel {

namespace {

struct CodePoint {
    UChar32 value;
    std::string_view bytes;
};

// The views point into `text`, which must outlive the result. Ill-formed UTF-8 is classified as
// U+FFFD but keeps its original bytes.
std::vector<CodePoint> codePoints(std::string_view text)
{
    std::vector<CodePoint> result;
    int32_t index = 0;
    const auto length = static_cast<int32_t>(text.size());
    while (index < length) {
        int32_t start = index;
        UChar32 c;
        U8_NEXT(text.data(), index, length, c);
        result.push_back({ c < 0 ? 0xFFFD : c, text.substr(start, index - start) });
    }
    return result;
}

bool isLineBreak(UChar32 c)
{
    switch (c) {
    case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isHorizontalWhitespace(UChar32 c)
{
    // Tab is a control character, not a space separator, so it needs its own test.
    return c == 0x09 || u_charType(c) == U_SPACE_SEPARATOR;
}

bool isWhitespace(UChar32 c)
{
    return u_isUWhiteSpace(c);
}

// The "message" of a failure body; empty when the body is not JSON, not an object, or holds a
// member of the wrong type.
std::optional<std::string> failureMessage(std::string_view body)
{
    auto value = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!value.is_object())
        return std::nullopt;
    // A wrong type in either member rejects the whole body: {"error": 5, "message": "x"} yields
    // nothing, although its message is a text.
    for (const char* key : { "error", "message" }) {
        auto found = value.find(key);
        if (found != value.end() && !found->is_null() && !found->is_string())
            return std::nullopt;
    }
    auto message = value.find("message");
    if (message == value.end() || !message->is_string())
        return std::nullopt;
    return message->get<std::string>();
}

}

SupportClient::SupportClient(ServiceURL base, std::string tenant, const HttpClient& session)
    : m_base(std::move(base))
    , m_tenant(std::move(tenant))
    , m_session(&session)
{
}

SupportReceipt SupportClient::send(const SupportRequest& request, const std::optional<std::string>& bearer,
    std::stop_token stop) const
{
    std::string path = "api/" + m_tenant + "/" + (bearer ? "support/me/tickets" : "support/tickets");
    HttpHeaders headers { { "Content-Type", "application/json" }, { "Accept", "application/json" } };
    // An empty bearer still selects the sender's endpoint and still sends the header.
    if (bearer)
        headers.add("Authorization", "Bearer " + normalisedBearer(*bearer));

    nlohmann::json body = {
        { "subject", request.subject },
        { "product", request.product },
        { "body", request.body },
        { "website", "" },
    };
    if (request.email && !request.email->empty())
        body["email"] = *request.email;

    auto response = support::post(*m_session, m_base.appending(path), std::move(headers), body, stop);
    const int status = response.status;
    if (status >= 200 && status <= 299) {
        // A success status without a readable receipt counts as failed and keeps its status, for
        // example 200.
        if (auto receipt = SupportReceipt::decode(response.body))
            return *receipt;
        throw SupportError::failed(status);
    }
    switch (status) {
    case 400:
        throw SupportError::refused(failureMessage(response.body).value_or("Check the details, then try again."));
    case 429:
        throw SupportError(SupportError::Code::tooManyRequests);
    case 401:
        throw SupportError(SupportError::Code::senderNotRecognised);
    case 503:
    case 404:
        throw SupportError(SupportError::Code::unavailable);
    default:
        throw SupportError::failed(status);
    }
}

std::string SupportClient::normalisedBearer(std::string_view text)
{
    auto points = codePoints(text);
    std::string joined;
    std::size_t start = 0;
    // For "-----BEGIN X-----", " ab c" and "-----END X-----" on three lines, only "ab c" is joined
    // and the result is "abc". The bound includes points.size(), so text without a final line
    // break is handled; the empty line inside CR LF adds nothing.
    while (start <= points.size()) {
        std::size_t end = start;
        while (end < points.size() && !isLineBreak(points[end].value))
            ++end;
        std::size_t first = start;
        std::size_t last = end;
        while (first < last && isHorizontalWhitespace(points[first].value))
            ++first;
        while (last > first && isHorizontalWhitespace(points[last - 1].value))
            --last;
        std::string piece;
        for (std::size_t i = first; i < last; ++i)
            piece += points[i].bytes;
        // Tested after trimming, so an indented marker is dropped as well. The whole line goes,
        // including anything after the dashes.
        if (!piece.starts_with("-----"))
            joined += piece;
        start = end + 1;
    }
    std::string result;
    // The joined text is decoded afresh, because bytes that were ill-formed on separate lines can
    // form a whitespace character once they meet.
    for (const auto& point : codePoints(joined)) {
        if (!isWhitespace(point.value))
            result += point.bytes;
    }
    return result;
}

}
