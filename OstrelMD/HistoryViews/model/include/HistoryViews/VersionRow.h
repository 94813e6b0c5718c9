#pragma once

#include <HistoryKit/FileVersion.h>

#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// What one entry of the version list shows: why the version was taken, its title and a detail line.
struct VersionRow {
    FileVersion version;
    // For a restored version, the listed version it came from; none when that is no longer listed.
    std::optional<FileVersion> restoredFrom;

    // The version's name, else its time alone.
    std::string title() const;
    // The source's label ("Restored from <date>" when the source is given), led by the time and
    // ", " when the version has a name.
    std::string detail() const;
    // The icon name of the source.
    std::string_view symbol() const;
    bool isNamed() const { return version.name.has_value(); }

    static std::string_view label(VersionSource source);
    static std::string_view symbol(VersionSource source);
};

}
