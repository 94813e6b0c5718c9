#pragma once

#include <LibraryBrowser/MenuItem.h>

#include <PlatformKit/Uuid.h>
#include <ProjectKit/LabelSummary.h>
#include <ProjectKit/ProjectSummary.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

// The toolbar menu that narrows the list to documents carrying every chosen label. It keeps no
// filter of its own: the list hands it the chosen set and a way to write it back.
struct LabelFilterMenu {
    static constexpr const char* title = "Labels";
    static constexpr const char* help = "Show only files with these labels";

    std::set<Uuid> chosen;
    std::function<void(std::set<Uuid>)> setChosen;

    // "tag" while nothing is chosen, "tag.fill" otherwise.
    std::string symbol() const;
    // A toggle per label (a checkmark when on), then "Show All" while something is chosen;
    // "No labels yet" (disabled) without labels.
    std::vector<MenuItem> items(const std::vector<LabelSummary>& labels) const;
};

// The toolbar menu of a label scope that narrows its documents to one project.
struct ProjectFilterMenu {
    static constexpr const char* title = "In";
    static constexpr const char* help = "Show only files in one project";

    std::optional<Uuid> project;
    std::function<void(std::optional<Uuid>)> setProject;

    // "rectangle.stack" while no project is chosen, "rectangle.stack.fill" otherwise.
    std::string symbol() const;
    // "All Projects", then each project with its symbol; the chosen one carries a checkmark.
    std::vector<MenuItem> items(const std::vector<ProjectSummary>& projects) const;
};

}
