/*
 * Builds the error for text that an encoding cannot hold, keeping its code, the encoding and a
 * message that names it.
 */
#include <EditorKit/EditorError.h>

namespace ostrel {

EditorError::EditorError(Code code, DecodedText::Encoding encoding, std::string message)
    : m_code(code)
    , m_encoding(encoding)
    , m_message(std::move(message))
{
}

EditorError EditorError::unencodable(DecodedText::Encoding encoding)
{
    return EditorError(Code::unencodable, encoding,
        "EditorKit: the text cannot be written in " + std::string(rawValue(encoding)));
}

}
