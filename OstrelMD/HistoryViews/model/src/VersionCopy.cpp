/*
 * Builds the default name for a copy of a version from the file's stem and the version's date.
 */
#include <HistoryViews/VersionCopy.h>

#include <HistoryViews/VersionDates.h>

#include <filesystem>

namespace ostrel {

std::string_view VersionCopy::contentType()
{
    return "text/markdown";
}

std::string VersionCopy::defaultName(const FileVersion& version)
{
    auto stem = std::filesystem::path(version.fileName).stem().string();
    std::string name = stem + " ";
    // A time of 3:07 turns into 3.07, while slashes and NUL characters are dropped.
    for (char character : versionDateTimeText(version.date)) {
        if (character == ':')
            name += '.';
        else if (character != '/' && character != '\0')
            name += character;
    }
    return name;
}

}
