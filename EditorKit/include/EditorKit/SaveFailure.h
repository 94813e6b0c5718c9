#pragma once

#include <exception>
#include <filesystem>
#include <string>

namespace ostrel {

// What a person is told when a write did not reach the file: its name, shown readably, and the
// cause in plain words, as in "Couldn’t save “notes.md”: No space left on device."
std::string saveFailureText(const std::filesystem::path& file, const std::exception& error);
// A write refused because the file lies in the Trash.
std::string saveRefusedInTrashText(const std::filesystem::path& file);

}
