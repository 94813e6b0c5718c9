#pragma once

#include <filesystem>
#include <string_view>
#include <sys/types.h>

namespace ostrel {

// Points inside writeFileAtomically() where crash tests stop the process (AtomicWriteHooks.h).
struct AtomicWriteHooks;

// Writes all of `bytes` to an open descriptor, retrying short writes and interruptions.
// False when the system refuses; errno tells why.
[[nodiscard]] bool writeAll(int descriptor, std::string_view bytes);

// Replaces `target` with `bytes` through a hidden temporary file in the same folder: the file is
// flushed, renamed over the target and the folder flushed, so a reader or a crash sees the old
// file or the new one whole, never a part. The folder must exist. Throws FileError.
void writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, mode_t mode = 0600,
    const AtomicWriteHooks* hooks = nullptr);

}
