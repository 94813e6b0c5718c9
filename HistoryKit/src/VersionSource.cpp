/*
 * Turns version sources into text and back, with one switch serving both directions so the
 * spellings cannot disagree.
 */
#include <HistoryKit/VersionSource.h>

namespace ostrel {

std::string_view rawValue(VersionSource source)
{
    switch (source) {
    case VersionSource::edited:
        return "edited";
    case VersionSource::saved:
        return "saved";
    case VersionSource::opened:
        return "opened";
    case VersionSource::changedOutside:
        return "changedOutside";
    case VersionSource::created:
        return "created";
    case VersionSource::restored:
        return "restored";
    case VersionSource::kept:
        return "kept";
    case VersionSource::converted:
        return "converted";
    }
    // Reached only when no case matches, as with an integer cast to the enum.
    return "saved";
}

std::optional<VersionSource> versionSourceFromRawValue(std::string_view text)
{
    // The match is exact, so "Saved" finds nothing and gives nullopt.
    for (auto source : allVersionSources) {
        if (rawValue(source) == text)
            return source;
    }
    return std::nullopt;
}

}
