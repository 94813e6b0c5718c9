/*
 * Turns file command errors into text for the user. The text is composed once, on construction,
 * and passed through fileDisplayText; failureText then picks the message for whatever exception a
 * command ended with.
 */
#include <FileCommands/FileCommandError.h>

#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

namespace {

std::string describe(FileCommandError::Code code, const std::string& payload)
{
    switch (code) {
    case FileCommandError::Code::nameTaken:
        return "\u201C" + payload + "\u201D is already there.";
    case FileCommandError::Code::failed:
        // Here the payload is the whole message, while for nameTaken it is only the name.
        return payload;
    case FileCommandError::Code::noFolderAccess:
        return "Ostrel MD can change files only in folders you have given it. Add the folder in Settings > Files.";
    case FileCommandError::Code::invalidName:
        return "That name cannot be used for a file.";
    case FileCommandError::Code::otherDrive:
        return "Move To works within one drive. Use Files to move to another.";
    }
    return payload;
}

}

FileCommandError::FileCommandError(Code code, std::string payload)
    : m_code(code)
    , m_payload(std::move(payload))
    , m_description(fileDisplayText(describe(m_code, m_payload)))
{
}

// The pointer must not be null, as rethrow_exception requires. An exception not derived from
// std::exception gets the general sentence.
std::string failureText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FileCommandError& failure) {
        return failure.errorDescription();
    } catch (const std::exception& failure) {
        // System errors name the paths they failed on.
        return fileDisplayText(failure.what());
    } catch (...) {
        return "The operation could not be completed.";
    }
}

}
