/*
 * Chooses how a document's place is offered (plain text, a link that shows it in the file manager,
 * or a link to relink it) and builds the wording for each choice. The choice rests on the
 * document's path, remote flag, state and target kind. The relink texts take an optional folder
 * lookup and share one test for a folder that is gone, so icon, help and accessible name change
 * together.
 */
#include <MovedAndMissing/PathLink.h>

#include <MovedAndMissing/HomePaths.h>

#include <PlatformKit/FileDisplayText.h>

namespace ostrel {

PathLink::Form PathLink::form(const LibraryDocument& document)
{
    if (!document.path || document.remote)
        return Form::plain;
    // Only a missing document whose target is a pointer can be relinked; a missing one of another
    // kind still gets the reveal form.
    if (document.state == PointerState::missing && document.target.kind == LibraryDocument::Target::Kind::pointer)
        return Form::relink;
    return Form::reveal;
}

std::string PathLink::locationText(const LibraryDocument& document, std::string_view home)
{
    if (!document.path || document.remote)
        return document.location;
    // With home "/home/me", the path "/home/me/Notes/a.md" gives "~/Notes".
    return abbreviatedPath(parentPath(*document.path), home);
}

std::string PathLink::plainHelp(const LibraryDocument& document)
{
    return fileDisplayText(document.path.value_or(document.location));
}

std::string PathLink::revealHelp(std::string_view path)
{
    return "Show in Files: " + fileDisplayText(path);
}

std::string PathLink::revealAccessibleName(std::string_view folderText)
{
    return "Show in Files, " + std::string(folderText);
}

bool PathLink::folderGone(const std::optional<MissingFolder>& folder)
{
    // No value counts as not gone, so the ordinary relink wording is used while the folder is
    // unknown.
    return folder && !folder->exists;
}

std::string PathLink::relinkIcon(const std::optional<MissingFolder>& folder)
{
    // The application's own symbol: the icon theme has none for a folder that is gone.
    return folderGone(folder) ? "ostrel-questionmark.folder-symbolic" : "folder-symbolic";
}

std::string PathLink::folderGoneLine(const MissingFolder& folder, std::string_view home)
{
    return "Its folder, " + abbreviatedPath(folder.folder.string(), home) + ", is gone too.";
}

std::string PathLink::relinkHelp(const std::optional<MissingFolder>& folder, std::string_view folderText)
{
    if (folderGone(folder))
        return "The folder " + std::string(folderText) + " is gone too. Locate the file.";
    return "Choose the file in " + std::string(folderText) + " to relink it.";
}

std::string PathLink::relinkAccessibleName(const std::optional<MissingFolder>& folder, std::string_view folderText)
{
    if (folderGone(folder))
        return "Folder gone, locate the file, " + std::string(folderText);
    return "Relink from " + std::string(folderText);
}

}
