/*
 * Turns a caught load error into what can be shown: its kind, its file or its text. The functions
 * taking an exception_ptr rethrow it to learn its type, and answer a null pointer or a type they
 * do not handle with a fallback instead of throwing.
 */
#include <DocumentView/LoadFailure.h>

#include <FileAccessKit/CoordinatedFile.h>
#include <PlatformKit/FileError.h>
#include <ProjectKit/ProjectStoreError.h>

#include <glib.h>

#include <memory>

namespace ostrel {

LoadFailure classifyLoadFailure(std::exception_ptr failure)
{
    if (!failure)
        return LoadFailure::other;
    try {
        std::rethrow_exception(failure);
    } catch (const ProjectStoreError& error) {
        // Only the project store's own code gives "missing"; a FileError with a code other than
        // the two tested below counts as other.
        return error.code() == ProjectStoreErrorCode::missing ? LoadFailure::missing : LoadFailure::other;
    } catch (const FileError& error) {
        if (error.code() == FileErrorCode::readNoPermission)
            return LoadFailure::noPermission;
        return error.code() == FileErrorCode::tooLarge ? LoadFailure::tooLarge : LoadFailure::other;
    } catch (...) {
        return LoadFailure::other;
    }
}

std::string tooLargeMessage(const std::filesystem::path& file)
{
    // A name that is not valid UTF-8 is shown as the desktop shows it.
    std::unique_ptr<char, decltype(&g_free)> name(g_filename_display_basename(file.c_str()), &g_free);
    // The limit is in bytes; one of 20971520, for instance, would read as 20 MB.
    const auto megabytes = CoordinatedFile::maximumSize / (1024 * 1024);
    return "\u201C" + std::string(name.get()) + "\u201D is too large to open. Ostrel MD opens files of up to "
        + std::to_string(megabytes) + " MB.";
}

std::filesystem::path failedFile(std::exception_ptr failure)
{
    if (!failure)
        return {};
    try {
        std::rethrow_exception(failure);
    } catch (const FileError& error) {
        // Returned by value, since the exception may not outlive the handler.
        return error.path();
    } catch (...) {
        return {};
    }
}

std::string describeLoadFailure(std::exception_ptr failure)
{
    if (!failure)
        return "unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "unknown error";
    }
}

}
