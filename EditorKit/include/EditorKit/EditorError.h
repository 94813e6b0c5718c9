#pragma once

#include <FileAccessKit/DecodedText.h>

#include <exception>
#include <string>

namespace ostrel {

// The one error of the editing library that is not a file-system failure (those are PlatformKit's
// FileError): text that the file's encoding cannot hold.
class EditorError : public std::exception {
public:
    enum class Code { unencodable };

    static EditorError unencodable(DecodedText::Encoding encoding);

    Code code() const { return m_code; }
    // The encoding that cannot represent the text.
    DecodedText::Encoding encoding() const { return m_encoding; }
    const char* what() const noexcept override { return m_message.c_str(); }

    friend bool operator==(const EditorError& a, const EditorError& b)
    {
        return a.m_code == b.m_code && a.m_encoding == b.m_encoding;
    }

private:
    EditorError(Code code, DecodedText::Encoding encoding, std::string message);

    Code m_code;
    DecodedText::Encoding m_encoding;
    std::string m_message;
};

}
