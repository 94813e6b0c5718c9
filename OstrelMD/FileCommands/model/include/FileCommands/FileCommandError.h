#pragma once

#include <exception>
#include <string>

namespace ostrel {

// The failure of every file and folder command, with the text the user sees.
class FileCommandError : public std::exception {
public:
    enum class Code { nameTaken, failed, noFolderAccess, invalidName, otherDrive };

    // `name` (already used) for nameTaken, the whole message for failed.
    static FileCommandError nameTaken(std::string name) { return FileCommandError(Code::nameTaken, std::move(name)); }
    static FileCommandError failed(std::string message) { return FileCommandError(Code::failed, std::move(message)); }
    static FileCommandError noFolderAccess() { return FileCommandError(Code::noFolderAccess, {}); }
    static FileCommandError invalidName() { return FileCommandError(Code::invalidName, {}); }
    static FileCommandError otherDrive() { return FileCommandError(Code::otherDrive, {}); }

    Code code() const { return m_code; }
    // The taken name or the failure's message; empty for the other cases.
    const std::string& payload() const { return m_payload; }
    const std::string& errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_description.c_str(); }

    friend bool operator==(const FileCommandError& left, const FileCommandError& right)
    {
        return left.m_code == right.m_code && left.m_payload == right.m_payload;
    }

private:
    FileCommandError(Code code, std::string payload);

    Code m_code;
    std::string m_payload;
    std::string m_description;
};

// The text an alert shows for any failure of a command: a FileCommandError's own text, else the
// error's description.
std::string failureText(std::exception_ptr error);

}
