/*
 * Carries an HTTP failure as a code plus a message, and maps each code to fixed text that matches
 * its enumerator's spelling.
 */
#include <PlatformKit/HttpError.h>

namespace ostrel {

HttpError::HttpError(HttpErrorCode code, std::string message)
    : m_code(code)
    , m_message(std::move(message))
{
}

// The result is a string literal, so the caller may keep the pointer and must not free it.
const char* HttpError::name(HttpErrorCode code)
{
    switch (code) {
    case HttpErrorCode::badUrl: return "badUrl";
    case HttpErrorCode::insecureUrl: return "insecureUrl";
    case HttpErrorCode::invalidRequest: return "invalidRequest";
    case HttpErrorCode::nameResolution: return "nameResolution";
    case HttpErrorCode::cannotConnect: return "cannotConnect";
    case HttpErrorCode::timedOut: return "timedOut";
    case HttpErrorCode::sendFailed: return "sendFailed";
    case HttpErrorCode::receiveFailed: return "receiveFailed";
    case HttpErrorCode::badResponse: return "badResponse";
    case HttpErrorCode::tls: return "tls";
    case HttpErrorCode::tooLarge: return "tooLarge";
    case HttpErrorCode::tooManyRedirects: return "tooManyRedirects";
    case HttpErrorCode::cancelled: return "cancelled";
    case HttpErrorCode::other: return "other";
    }
    // Reached for a value outside the cases above, such as one cast from an integer.
    return "other";
}

}
