#pragma once

#include <exception>
#include <string>

namespace ostrel {

// Base of every failure this library throws; the concrete failures (ZipReader::Failure,
// ZipWriter::Failure, TokenJSONError) carry their own codes and payloads.
class DocumentKitError : public std::exception {
public:
    explicit DocumentKitError(std::string message) : m_message(std::move(message)) { }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}
