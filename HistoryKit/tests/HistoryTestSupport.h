#pragma once

#include <HistoryKit/HistoryStore.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <filesystem>
#include <string>
#include <vector>

namespace ostrel::testing {

// Checks what must hold of a history folder whatever happened to it: the database passes
// SQLite's integrity check, every record's blob exists and decompresses to content with the
// record's hash and size, every blob hashes back to its name, and no temporary file is left
// beside the blobs unless `allowTemporaries`. Returns the problems found.
std::vector<std::string> historyProblems(const std::filesystem::path& folder, bool allowTemporaries = false);

// What an interrupted write may leave, found without reading any blob: temporary files, blob files
// that no record names, and (never allowed) records whose blob file is missing.
std::vector<std::string> leftovers(const std::filesystem::path& folder);

// Sum of the sizes of the regular files under `folder`.
std::int64_t sizeOfFiles(const std::filesystem::path& folder);

std::string sha256Hex(std::string_view bytes);

// Runs a program (no shell) and returns its standard output; empty when it cannot run or fails.
std::optional<std::string> runProgram(const std::vector<std::string>& arguments);

}
