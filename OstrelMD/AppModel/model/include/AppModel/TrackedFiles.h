#pragma once

#include <ProjectKit/MissingSearch.h>
#include <ProjectKit/ProjectStore.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// The files the library's documents stand for, so that one document is never pointed at a file
// another document already has: two pointers on one file would merge the two documents. Built
// from the store's paths; a value copy, safe to use on a worker.
class TrackedFiles {
public:
    explicit TrackedFiles(const ProjectStore::PointerTable& paths);

    // A document other than `except` whose file is `file` (compared after resolving links of
    // `file`); none when no other document has it.
    std::optional<Uuid> owner(const std::filesystem::path& file, const Uuid& except) const;
    // `matches` without the files that documents other than `pointer` have, in the same order.
    std::vector<SearchMatch> withoutOthers(std::vector<SearchMatch> matches, const Uuid& pointer) const;

private:
    std::multimap<std::string, Uuid> m_owners;
};

// The plain message for a relink of the document at `documentPath` refused because the document
// at `ownerPath` has that file already.
std::string relinkRefusal(const std::string& documentPath, const std::string& ownerPath);

}
