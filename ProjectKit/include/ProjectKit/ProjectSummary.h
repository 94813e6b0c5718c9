/*
 * A plain value describing one project, as ProjectStore::projects() lists them.
 */
#pragma once

#include <ProjectKit/LibraryDate.h>
#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>

namespace ostrel {

struct ProjectSummary {
    Uuid id;
    std::string name;
    LibraryDate createdAt;
    std::optional<std::string> icon;
    std::optional<std::string> tint;

    /* Compares every field, so two summaries with one id differ after a rename. */
    friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

}
