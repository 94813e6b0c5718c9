/*
 * Cleans, checks and splits file names and finds free ones. The splitting works on the last dot,
 * and the checks for existing items are the only part that looks at the disk.
 */
#include <FileCommands/FileNames.h>

#include <FileCommands/FileCommandError.h>

#include <sys/stat.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

bool isTrimmable(char character)
{
    return character == ' ' || character == '\t' || character == '\n' || character == '\r' || character == '\v'
        || character == '\f';
}

}

std::string trimmedName(std::string_view name)
{
    while (!name.empty() && isTrimmable(name.front()))
        name.remove_prefix(1);
    while (!name.empty() && isTrimmable(name.back()))
        name.remove_suffix(1);
    return std::string(name);
}

// Refuses empty names, names with a slash or colon, and names made only of dots, which takes in
// "." and "..". A name such as ".notes" passes.
bool isUsableName(std::string_view name)
{
    if (name.empty() || name.find('/') != std::string_view::npos || name.find(':') != std::string_view::npos)
        return false;
    return name.find_first_not_of('.') != std::string_view::npos;
}

// Gives the extension without its dot: "a.tar.gz" gives "gz". A leading dot starts no extension,
// so ".profile" gives an empty string, and deletingPathExtension treats it alike.
std::string pathExtension(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return {};
    return std::string(name.substr(dot + 1));
}

std::string deletingPathExtension(std::string_view name)
{
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string cleanedFileName(std::string_view name, std::string_view keepingExtension)
{
    // Trimmed before the check, so a name of blanks alone counts as empty and throws.
    auto cleaned = trimmedName(name);
    if (!isUsableName(cleaned))
        throw FileCommandError::invalidName();
    if (!keepingExtension.empty() && pathExtension(cleaned).empty())
        cleaned += "." + std::string(keepingExtension);
    return cleaned;
}

// Returns the candidate itself if it is free, otherwise the first free number from 2: "a.md", "a
// 2.md", "a 3.md". The number goes before the extension so that the file type stays. If 999 is
// taken as well, it throws nameTaken with the original name.
fs::path keepBothURL(const fs::path& candidate)
{
    if (!itemExists(candidate))
        return candidate;
    auto name = candidate.filename().string();
    auto base = deletingPathExtension(name);
    auto extension = pathExtension(name);
    auto folder = candidate.parent_path();
    for (int number = 2; number <= 999; ++number) {
        auto numbered = base + " " + std::to_string(number);
        if (!extension.empty())
            numbered += "." + extension;
        auto url = folder / numbered;
        if (!itemExists(url))
            return url;
    }
    throw FileCommandError::nameTaken(name);
}

// Only forms the name, so "a.md" gives "a copy.md" whether or not that exists; the caller passes
// it on to keepBothURL.
fs::path copyURL(const fs::path& file)
{
    auto name = file.filename().string();
    auto copy = deletingPathExtension(name) + " copy";
    auto extension = pathExtension(name);
    if (!extension.empty())
        copy += "." + extension;
    return file.parent_path() / copy;
}

bool itemExists(const fs::path& path)
{
    struct stat status;
    // lstat does not follow links, so a link whose target is gone still counts as a taken name.
    return ::lstat(path.c_str(), &status) == 0;
}

}
