#pragma once

#include <HistoryKit/FileVersion.h>
#include <HistoryKit/HistoryKeep.h>
#include <HistoryKit/HistoryPruning.h>
#include <PlatformKit/Uuid.h>
#include <HistoryKit/VersionSource.h>

#include <PlatformKit/Clock.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

namespace ostrel {

class BlobFolder;
class SqliteDatabase;

// The versions of every library document: records in "History.store" (SQLite) and one
// compressed blob per distinct content under "Blobs". One connection of its own; operations are
// serialised, so the object may be shared between threads.
//
// Failures throw HistoryError (damaged: a blob that is missing or does not match; unknownVersion;
// compressionFailed), SqliteError for the database's failures and FileError for the blob
// folder's. Queries that find nothing return empty values.
class HistoryStore {
public:
    static constexpr std::int64_t defaultBudget = 1000000000;
    static constexpr std::string_view databaseFileName = "History.store";
    static constexpr std::string_view blobFolderName = "Blobs";

    // Opens (creating when needed) the store in `folder`. Throws HistoryError(storeUnavailable)
    // when the database cannot be opened or is another program's or a newer schema's file, and
    // FileError when the folders cannot be created. Removes what interrupted writes left in the
    // blob folder (temporary files, blobs no record names); a failure there is only logged.
    explicit HistoryStore(const std::filesystem::path& folder);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // "History" inside $XDG_DATA_HOME/ostrelmd (default ~/.local/share/ostrelmd).
    static std::filesystem::path defaultFolder();
    // Opens the store in `folder` for the application. When it cannot be opened the failure is
    // logged ("History failed to open: ...", category "app") and the result is null: the
    // application then runs without history.
    static std::shared_ptr<HistoryStore> openForApplication(const std::filesystem::path& folder);

    // Records `content` as a new version of `pointerID`, unless it equals the pointer's latest
    // version: then nothing is written and the result is empty.
    std::optional<FileVersion> record(std::string_view content, const Uuid& pointerID, VersionSource source,
        const std::string& fileName, const std::string& path, Date date,
        const std::optional<Uuid>& restoredFrom = std::nullopt, const std::optional<std::string>& note = std::nullopt);
    // Brings `version` back as a new `restored` version under the document's current name and path;
    // empty when the latest version already has that content. Throws damaged when it cannot be read.
    std::optional<FileVersion> restore(const FileVersion& version, const std::string& fileName,
        const std::string& path, Date date);

    // Newest first.
    std::vector<FileVersion> versions(const Uuid& pointerID);
    std::int64_t versionCount(const Uuid& pointerID);
    std::optional<FileVersion> version(const Uuid& id);
    // The version's content, checked against its size and hash; throws HistoryError::damaged.
    std::string data(const FileVersion& version);
    // Bytes of every file under the blob folder; 0 when it cannot be walked. Never throws.
    std::int64_t spaceUsed() noexcept;

    // Sets the name (trimmed; blank clears it) or clears it. Throws unknownVersion.
    void name(const Uuid& id, const std::optional<std::string>& name);
    void deleteVersions(const Uuid& pointerID);
    void clear();

    // Removes versions older than `keep` allows, then thins old versions per day and per week while
    // the blobs take more than `budget`. Named versions and each document's newest are kept.
    HistoryPruning prune(HistoryKeep keep, std::int64_t budget, Date now, const icu::Calendar& calendar);

private:
    std::optional<VersionRecord> latestRecord(const Uuid& pointerID);
    std::optional<VersionRecord> versionRecord(const Uuid& id);
    std::optional<FileVersion> insertVersion(std::string_view content, const std::string& hash,
        const Uuid& pointerID, VersionSource source, const std::string& fileName, const std::string& path,
        Date date, const std::optional<Uuid>& restoredFrom, const std::optional<std::string>& note);
    void removeBlobsIfUnused(const std::vector<std::string>& hashes);
    void removeLeftovers() noexcept;

    std::mutex m_mutex;
    std::unique_ptr<SqliteDatabase> m_database;
    std::unique_ptr<BlobFolder> m_blobs;
};

}
