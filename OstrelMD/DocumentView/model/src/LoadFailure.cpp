#include <DocumentView/LoadFailure.h>

#include <PlatformKit/FileError.h>
#include <ProjectKit/ProjectStoreError.h>

namespace ostrel {

LoadFailure classifyLoadFailure(std::exception_ptr failure)
{
    if (!failure)
        return LoadFailure::other;
    try {
        std::rethrow_exception(failure);
    } catch (const ProjectStoreError& error) {
        return error.code() == ProjectStoreErrorCode::missing ? LoadFailure::missing : LoadFailure::other;
    } catch (const FileError& error) {
        return error.code() == FileErrorCode::readNoPermission ? LoadFailure::noPermission : LoadFailure::other;
    } catch (...) {
        return LoadFailure::other;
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
