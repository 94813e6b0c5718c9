#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace ostrel {

// Why a version was taken. Stored by its raw value.
enum class VersionSource {
    edited,
    saved,
    opened,
    changedOutside,
    created,
    restored,
    kept,
    converted,
};

inline constexpr std::array<VersionSource, 8> allVersionSources {
    VersionSource::edited, VersionSource::saved, VersionSource::opened, VersionSource::changedOutside,
    VersionSource::created, VersionSource::restored, VersionSource::kept, VersionSource::converted,
};

std::string_view rawValue(VersionSource source);
// Exact, case-sensitive match of a raw value; empty for any other text.
std::optional<VersionSource> versionSourceFromRawValue(std::string_view text);

}
