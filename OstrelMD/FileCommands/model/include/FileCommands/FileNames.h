#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace ostrel {

// Whether `name` can name a file or folder: not empty, no "/" or ":", and not dots only.
bool isUsableName(std::string_view name);

// The trimmed new name of a file; the old extension is added when the new name has none.
// Throws FileCommandError::invalidName.
std::string cleanedFileName(std::string_view name, std::string_view keepingExtension);

// A name's extension as the file commands read it: the part after the last dot, empty for a
// name without one or with only a leading dot.
std::string pathExtension(std::string_view name);
// The name without its extension (and the dot before it).
std::string deletingPathExtension(std::string_view name);

// The first free name of "base", "base 2" ... "base 999" (extension kept) for `candidate`. Throws
// FileCommandError::nameTaken with the candidate's name when all are taken. Another process may
// take the name before it is used: the caller still creates or moves without replacing.
std::filesystem::path keepBothURL(const std::filesystem::path& candidate);

// "notes copy.md" beside "notes.md".
std::filesystem::path copyURL(const std::filesystem::path& file);

// Whether anything, even a dangling link, has this path.
bool itemExists(const std::filesystem::path& path);

// Whitespace and line breaks trimmed from both ends.
std::string trimmedName(std::string_view name);

}
