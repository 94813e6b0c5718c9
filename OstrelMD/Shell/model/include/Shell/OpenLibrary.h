#pragma once

#include <LibraryBrowser/LibraryScope.h>

#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/TreeNode.h>

#include <filesystem>
#include <optional>

namespace ostrel {

// What a reader window needs of the library to open files and add folders.
class OpenLibrary {
public:
    virtual ~OpenLibrary() = default;

    // The pointer of the file, registered when new. Throws what the library store throws when
    // it cannot register the file.
    virtual Uuid pointerID(const std::filesystem::path& file) = 0;
    // The scope a window's selection stands for; none when it names a document.
    virtual std::optional<LibraryScope> scope(const std::optional<Uuid>& selection) = 0;
    // The project-tree node with that id; none when the id names no node.
    virtual std::optional<TreeNode> node(const Uuid& id) = 0;
    // The pointer of the GitHub file, registered when new; none (logged) when the store refuses.
    virtual std::optional<Uuid> openGitHubFile(const RepoFile& file) = 0;
    // Something reached the application from outside: no launch panel is offered from now on.
    virtual void markOpenedFromOutside() = 0;
};

}
