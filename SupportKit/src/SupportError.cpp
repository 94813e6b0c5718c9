/*
 * Builds the support clients' exception and its texts. The public constructor and both factories
 * end in the private constructor, which composes the what() text once, while message() builds the
 * user's text on each call.
 */
#include <SupportKit/SupportError.h>

namespace ostrel {

SupportError::SupportError(Code code)
    : SupportError(code, {}, 0)
{
}

// m_what must stay the last member declared: members are initialised in declaration order, and
// message() reads m_code and m_explanation.
SupportError::SupportError(Code code, std::string explanation, int status)
    : m_code(code)
    , m_explanation(std::move(explanation))
    , m_status(status)
    , m_what("Support: " + message())
{
}

SupportError SupportError::refused(std::string explanation)
{
    return SupportError(Code::refused, std::move(explanation), 0);
}

SupportError SupportError::failed(int status)
{
    // The status stays out of message() and so out of what(); status() is the way to read it.
    return SupportError(Code::failed, {}, status);
}

std::string SupportError::message() const
{
    switch (m_code) {
    case Code::refused:
        return "Support didn\u2019t accept the request: " + m_explanation;
    case Code::failed:
        return "Something went wrong at support. Try again later.";
    case Code::offline:
        return "Ostrel MD couldn\u2019t reach support. Check the connection, then try again.";
    case Code::senderNotRecognised:
        return "Support didn\u2019t recognise the sender. Confirm your email address to send.";
    case Code::emailInvalid:
        return "That isn\u2019t an email address.";
    case Code::codeInvalid:
        return "That code is wrong or has expired. Send a new one.";
    case Code::appleNotAccepted:
        return "Apple\u2019s sign-in couldn\u2019t be checked. Use your email address instead.";
    case Code::appleEmailMissing:
        return "Apple didn\u2019t share an email address this time. Use your email address instead.";
    case Code::tooManyRequests:
        return "Too many requests from this network. Wait a few minutes, then try again.";
    case Code::unavailable:
        return "Support isn\u2019t available right now. Try again later.";
    }
    // Reached only with a value outside the enumeration, since the switch covers each case.
    return {};
}

}
