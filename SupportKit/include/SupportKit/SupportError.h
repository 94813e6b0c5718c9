#pragma once

#include <exception>
#include <string>

namespace ostrel {

// The one error of the support clients. Each case carries the text the user is shown
// (message()); `failed` also keeps the status that caused it, which the user never sees.
class SupportError : public std::exception {
public:
    enum class Code {
        refused,             // the ticket service answered 400; carries its explanation
        failed,              // any other unexpected answer; carries the status (0: no HTTP status)
        offline,             // no response arrived
        senderNotRecognised, // the ticket service answered 401
        emailInvalid,
        codeInvalid,
        appleNotAccepted,
        appleEmailMissing,
        tooManyRequests,
        unavailable,
    };

    explicit SupportError(Code code);
    static SupportError refused(std::string explanation);
    static SupportError failed(int status);

    Code code() const { return m_code; }
    // The explanation of `refused`; empty for the other cases.
    const std::string& explanation() const { return m_explanation; }
    // The status of `failed`; 0 for the other cases.
    int status() const { return m_status; }

    // The text shown to the user.
    std::string message() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const SupportError& a, const SupportError& b)
    {
        return a.m_code == b.m_code && a.m_explanation == b.m_explanation && a.m_status == b.m_status;
    }

private:
    SupportError(Code code, std::string explanation, int status);

    Code m_code;
    std::string m_explanation;
    int m_status = 0;
    std::string m_what;
};

}
