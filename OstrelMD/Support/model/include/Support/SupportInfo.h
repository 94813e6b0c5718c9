#pragma once

#include <functional>
#include <string>

namespace ostrel {

// Where the lines of the support information come from: the About window's version and system
// lines and the updater's one-line status.
struct SupportInfoSources {
    std::function<std::string()> versionLine;
    std::function<std::string()> systemLine;
    std::function<std::string()> updateStatus;
};

// Three lines, without a line feed at the end: "Ostrel MD " and the version line with every
// "Version " removed; the system line; "Updates: " and the update status. Built afresh on each
// call; a missing source gives an empty piece.
std::string supportInfoText(const SupportInfoSources& sources);

}
