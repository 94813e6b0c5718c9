/*
 * Builds the request for a command from a document's path or from a folder.
 */
#include <FileCommands/FileCommandRequest.h>

#include <FileCommands/DiskSteps.h>

namespace ostrel {

FileCommandRequest FileCommandRequest::forDocument(Kind kind, const Uuid& pointer, const std::filesystem::path& path)
{
    FileCommandRequest request;
    request.kind = std::move(kind);
    request.pointer = pointer;
    request.name = path.filename().string();
    request.folder = path.parent_path();
    return request;
}

FileCommandRequest FileCommandRequest::forFolder(Kind kind)
{
    FileCommandRequest request;
    // Taken before kind is moved from below.
    auto folder = standardizedPath(kind.folder.value_or(std::filesystem::path()));
    request.kind = std::move(kind);
    request.name = folder.filename().string();
    // A new folder goes inside the given one, other commands act on the folder itself: for
    // "/docs/a" this is "/docs/a" when creating and "/docs" when renaming.
    request.folder = request.kind.kind == Kind::Case::newFolder ? folder : folder.parent_path();
    return request;
}

}
