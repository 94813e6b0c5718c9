#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace ostrel {

class BlobCodec;

// The content-addressed blob files: Blobs/<first two hex digits>/<hash><extension>.
// Not synchronised: the history store calls it from its own serialised operations.
class BlobFolder {
public:
    BlobFolder(std::filesystem::path folder, const BlobCodec& codec);

    const std::filesystem::path& folder() const { return m_folder; }
    std::filesystem::path blobPath(std::string_view hash) const;

    // Makes sure a blob for `hash` exists. An existing blob is left untouched and `content` is
    // not looked at. A new one is written to a hidden temporary file, flushed to disk and renamed
    // into place, so a blob is always whole. Throws FileError for the file system's failures and
    // HistoryError(compressionFailed).
    void write(std::string_view content, std::string_view hash) const;
    // The content of a blob, checked against `expectedSize` and `hash`. Throws HistoryError::damaged.
    std::string read(std::string_view hash, std::int64_t expectedSize) const;
    // Removes a blob file; a failure is ignored.
    void remove(std::string_view hash) const;
    // The size of a blob file, or 0 when it is missing or cannot be read.
    std::int64_t fileSize(std::string_view hash) const;
    // The bytes of every file below the folder, hidden ones included; 0 when it cannot be walked.
    std::int64_t spaceUsed() const;
    // Removes what an interrupted write leaves behind: hidden temporary files and blobs whose hash
    // is not in `referenced`. Touches nothing else (files of other names stay). Failures are
    // ignored. Returns the number of files removed. The caller keeps any writer of this folder
    // out meanwhile, or a blob being written for its record would go.
    int removeLeftovers(const std::unordered_set<std::string>& referenced) const;
    // Removes the whole folder and creates it empty. Throws FileError when the new folder cannot
    // be created.
    void recreate() const;

    // Whether `text` has the shape of a content hash (64 lowercase hexadecimal digits), so it can
    // safely name a file.
    static bool isContentHash(std::string_view text);

private:
    std::filesystem::path m_folder;
    const BlobCodec& m_codec;
};

}
