/*
 * Turns one JSON body into a bounded, timed POST and maps transport errors to SupportError,
 * leaving HTTP statuses to the caller.
 */
#include "PostingPrivate.h"

#include <SupportKit/SupportError.h>

#include <nlohmann/json.hpp>

namespace ostrel::support {

HttpResponse post(const HttpClient& session, const std::string& url, HttpHeaders headers,
    const nlohmann::json& body, std::stop_token stop)
{
    HttpRequest request;
    request.method = "POST";
    request.url = url;
    request.headers = std::move(headers);
    // Invalid UTF-8 becomes U+FFFD here; the default handler would throw a JSON exception instead.
    request.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    request.timeout = requestTimeout;
    request.maxResponseBytes = maxAnswerBytes;
    try {
        return session.send(request, stop);
    } catch (const HttpError& error) {
        // An answer did arrive, so this is not offline.
        if (error.code() == HttpErrorCode::tooLarge)
            throw SupportError::failed(0);
        throw SupportError(SupportError::Code::offline);
    }
}

}
