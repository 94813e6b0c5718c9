/*
 * Builds the sentence shown when a document cannot be saved. causeOf() turns the exception into a
 * short reason according to its dynamic type, and sentence() puts the file's name before it and
 * closes it with a full stop. The refusal for a file in the Trash skips the exception and brings
 * its own reason.
 */
#include <EditorKit/SaveFailure.h>

#include <EditorKit/EditorError.h>
#include <PlatformKit/FileDisplayText.h>
#include <PlatformKit/FileError.h>

#include <glib.h>

namespace ostrel {

namespace {

std::string encodingName(DecodedText::Encoding encoding)
{
    switch (encoding) {
    case DecodedText::Encoding::utf8:
        return "UTF-8";
    case DecodedText::Encoding::utf16LittleEndian:
    case DecodedText::Encoding::utf16BigEndian:
        return "UTF-16";
    case DecodedText::Encoding::windows1252:
        return "Windows-1252";
    }
    // Reached by a value outside the cases above.
    return std::string(rawValue(encoding));
}

std::string causeOf(const std::exception& error)
{
    if (const auto* file = dynamic_cast<const FileError*>(&error)) {
        // The system's own words where there are some: "Permission denied", "No space left on device".
        if (file->systemError() != 0)
            return g_strerror(file->systemError());
        // Without a system error the code picks the words; the two unknown codes break out to the
        // general text below.
        switch (file->code()) {
        case FileErrorCode::noSuchFile:
            return "the file or its folder no longer exists";
        case FileErrorCode::writeNoPermission:
        case FileErrorCode::readNoPermission:
            return "Permission denied";
        case FileErrorCode::isFolder:
            return "a folder now stands in its place";
        case FileErrorCode::notRegularFile:
            return "it is not a regular file";
        case FileErrorCode::tooLarge:
            return "the file is too large";
        case FileErrorCode::readUnknown:
        case FileErrorCode::writeUnknown:
            break;
        }
        return "the file could not be written";
    }
    if (const auto* editor = dynamic_cast<const EditorError*>(&error))
        return "the text holds characters that its encoding, " + encodingName(editor->encoding()) + ", cannot hold";
    // what() is checked because building a std::string from a null pointer is undefined.
    std::string said = error.what() ? error.what() : "";
    return said.empty() ? "an unknown error" : said;
}

std::string sentence(const std::filesystem::path& file, std::string cause)
{
    // An exception's own text may already end in a full stop, so one is added just where it is
    // missing.
    if (!cause.empty() && cause.back() != '.')
        cause += '.';
    return "Couldn\u2019t save \u201c" + fileDisplayText(file.filename().native()) + "\u201d: " + cause;
}

}

std::string saveFailureText(const std::filesystem::path& file, const std::exception& error)
{
    return sentence(file, causeOf(error));
}

std::string saveRefusedInTrashText(const std::filesystem::path& file)
{
    return sentence(file, "it is in the Trash");
}

}
