#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace ostrel {

// Points inside writeFileAtomically() where tests stop the process to show that a crash
// leaves either the old file or the new one, never a mix.
struct AtomicWriteHooks {
    std::function<void()> afterPartialWrite;
    std::function<void()> beforeRename;
};

// Replaces `target` with `contents`: writes a temporary file in the same folder, flushes it to
// disk, renames it over the target and flushes the folder. Readers, and the file after a crash
// or power loss at any point, see the old contents or the new ones whole. The folder must
// exist. Throws FileError (write direction) and leaves the old file untouched on failure.
void writeFileAtomically(const std::filesystem::path& target, std::string_view contents,
    const AtomicWriteHooks* hooks = nullptr);

}
