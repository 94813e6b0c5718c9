#pragma once

#include <exception>
#include <string>

namespace ostrel {

// Why a request produced no response. Callers decide from the code which failures mean
// "the network is unreachable" (name resolution, cannot connect, timed out, connection lost).
enum class HttpErrorCode {
    badUrl,            // not an absolute http(s) URL
    insecureUrl,       // plain http to a host other than loopback, also as a redirect target
    invalidRequest,    // a method or header that cannot be sent as given
    nameResolution,    // the host name could not be resolved
    cannotConnect,     // the connection was refused or could not be made
    timedOut,          // the connect or total time limit passed
    sendFailed,        // the connection broke while sending
    receiveFailed,     // the connection broke while receiving, or closed without an answer
    badResponse,       // the server answered with something that is not valid HTTP
    tls,               // TLS handshake, certificate or host name check failed
    tooLarge,          // the response is larger than the request allows
    tooManyRedirects,
    cancelled,         // the stop token was triggered
    other,
};

class HttpError : public std::exception {
public:
    HttpError(HttpErrorCode code, std::string message);

    HttpErrorCode code() const { return m_code; }
    const char* what() const noexcept override { return m_message.c_str(); }

    // A short name of the code, for logs and test output ("timedOut").
    static const char* name(HttpErrorCode code);

private:
    HttpErrorCode m_code;
    std::string m_message;
};

}
