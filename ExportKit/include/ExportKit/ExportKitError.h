#pragma once

#include <exception>
#include <string>

namespace ostrel {

// Base of every failure this library throws (DocxWriter::Failure).
class ExportKitError : public std::exception {
public:
    explicit ExportKitError(std::string message) : m_message(std::move(message)) { }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

}
