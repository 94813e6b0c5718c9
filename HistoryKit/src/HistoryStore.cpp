#include <HistoryKit/HistoryStore.h>

#include "BlobFolderPrivate.h"
#include "ContentHashPrivate.h"
#include "HistoryDatabasePrivate.h"

#include <HistoryKit/BlobCodec.h>
#include <HistoryKit/HistoryError.h>
#include <HistoryKit/HistoryRetention.h>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

namespace ostrel {

namespace {

// "OMDH": marks the file as this program's history.
constexpr std::int32_t applicationId = 0x4F4D4448;
constexpr std::int32_t schemaVersion = 1;

constexpr std::string_view recordColumns
    = "id, pointerId, sequence, date, contentHash, size, source, name, fileName, path, restoredFrom, note";

void createSchema(HistoryDatabase& database)
{
    database.execute(
        "CREATE TABLE IF NOT EXISTS VersionRecord ("
        " id TEXT NOT NULL UNIQUE,"
        " pointerId TEXT NOT NULL,"
        " sequence INTEGER NOT NULL,"
        " date INTEGER NOT NULL," // nanoseconds since the Unix epoch
        " contentHash TEXT NOT NULL,"
        " size INTEGER NOT NULL,"
        " source TEXT NOT NULL,"
        " name TEXT,"
        " fileName TEXT NOT NULL,"
        " path TEXT NOT NULL,"
        " restoredFrom TEXT,"
        " note TEXT)");
    database.execute("CREATE INDEX IF NOT EXISTS VersionRecordPointer ON VersionRecord(pointerId, sequence)");
    database.execute("CREATE INDEX IF NOT EXISTS VersionRecordHash ON VersionRecord(contentHash)");
    database.execute("CREATE INDEX IF NOT EXISTS VersionRecordDate ON VersionRecord(date)");
}

std::int64_t toStored(Date date)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

Date fromStored(std::int64_t nanoseconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds)));
}

Uuid uuidColumn(const HistoryStatement& statement, int column)
{
    return Uuid::fromString(statement.text(column)).value_or(Uuid());
}

VersionRecord recordFrom(const HistoryStatement& statement)
{
    VersionRecord record;
    record.id = uuidColumn(statement, 0);
    record.pointerId = uuidColumn(statement, 1);
    record.sequence = statement.integer(2);
    record.date = fromStored(statement.integer(3));
    record.contentHash = statement.text(4);
    record.size = statement.integer(5);
    record.source = statement.text(6);
    record.name = statement.optionalText(7);
    record.fileName = statement.text(8);
    record.path = statement.text(9);
    if (auto text = statement.optionalText(10))
        record.restoredFrom = Uuid::fromString(*text);
    record.note = statement.optionalText(11);
    return record;
}

// Trims Unicode white space and line breaks from both ends.
std::string trimmed(std::string_view text)
{
    auto isSpaceAt = [&](int32_t offset, int32_t& next) {
        UChar32 character;
        U8_NEXT(text.data(), offset, static_cast<int32_t>(text.size()), character);
        next = offset;
        return character >= 0 && u_isUWhiteSpace(character);
    };
    int32_t start = 0;
    int32_t next = 0;
    while (start < static_cast<int32_t>(text.size()) && isSpaceAt(start, next))
        start = next;
    int32_t end = start;
    for (int32_t offset = start; offset < static_cast<int32_t>(text.size());) {
        bool space = isSpaceAt(offset, next);
        offset = next;
        if (!space)
            end = offset;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}

std::filesystem::path homeDataFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data == '/')
        return data;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/") / ".local" / "share";
}

}

HistoryStore::HistoryStore(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw HistoryError(HistoryErrorCode::blobWriteFailed, folder.string() + ": " + error.message());
    m_database = std::make_unique<HistoryDatabase>(folder / databaseFileName, applicationId, schemaVersion, createSchema);
    m_blobs = std::make_unique<BlobFolder>(folder / blobFolderName, BlobCodec::standard());
    std::filesystem::create_directories(m_blobs->folder(), error);
    if (error)
        throw HistoryError(HistoryErrorCode::blobWriteFailed, m_blobs->folder().string() + ": " + error.message());
}

HistoryStore::~HistoryStore() = default;

std::filesystem::path HistoryStore::defaultFolder()
{
    return homeDataFolder() / "ostrelmd" / "History";
}

std::optional<VersionRecord> HistoryStore::latestRecord(const Uuid& pointerID)
{
    auto statement = m_database->prepare(std::string("SELECT ") + std::string(recordColumns)
        + " FROM VersionRecord WHERE pointerId = ?1 ORDER BY sequence DESC LIMIT 1");
    statement.bind(1, pointerID.toString());
    if (!statement.step())
        return std::nullopt;
    return recordFrom(statement);
}

std::optional<VersionRecord> HistoryStore::versionRecord(const Uuid& id)
{
    auto statement = m_database->prepare(
        std::string("SELECT ") + std::string(recordColumns) + " FROM VersionRecord WHERE id = ?1 LIMIT 1");
    statement.bind(1, id.toString());
    if (!statement.step())
        return std::nullopt;
    return recordFrom(statement);
}

std::optional<FileVersion> HistoryStore::insertVersion(std::string_view content, const std::string& hash,
    const Uuid& pointerID, VersionSource source, const std::string& fileName, const std::string& path, Date date,
    const std::optional<Uuid>& restoredFrom, const std::optional<std::string>& note)
{
    auto latest = latestRecord(pointerID);
    if (latest && latest->contentHash == hash)
        return std::nullopt;
    // The blob goes first: a record never names content that is not on disk.
    m_blobs->write(content, hash);

    VersionRecord record;
    record.id = Uuid::random();
    record.pointerId = pointerID;
    record.sequence = latest ? latest->sequence + 1 : 1;
    record.date = date;
    record.contentHash = hash;
    record.size = static_cast<std::int64_t>(content.size());
    record.source = std::string(rawValue(source));
    record.fileName = fileName;
    record.path = path;
    record.restoredFrom = restoredFrom;
    record.note = note;

    auto statement = m_database->prepare(std::string("INSERT INTO VersionRecord (") + std::string(recordColumns)
        + ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
    statement.bind(1, record.id.toString())
        .bind(2, record.pointerId.toString())
        .bind(3, record.sequence)
        .bind(4, toStored(record.date))
        .bind(5, std::string_view(record.contentHash))
        .bind(6, record.size)
        .bind(7, std::string_view(record.source))
        .bindNull(8)
        .bind(9, std::string_view(record.fileName))
        .bind(10, std::string_view(record.path))
        .bind(11, record.restoredFrom ? std::optional<std::string>(record.restoredFrom->toString()) : std::nullopt)
        .bind(12, record.note);
    statement.step();
    return FileVersion::from(record);
}

std::optional<FileVersion> HistoryStore::record(std::string_view content, const Uuid& pointerID, VersionSource source,
    const std::string& fileName, const std::string& path, Date date, const std::optional<Uuid>& restoredFrom,
    const std::optional<std::string>& note)
{
    auto hash = contentHash(content);
    std::lock_guard lock(m_mutex);
    return insertVersion(content, hash, pointerID, source, fileName, path, date, restoredFrom, note);
}

std::optional<FileVersion> HistoryStore::restore(const FileVersion& version, const std::string& fileName,
    const std::string& path, Date date)
{
    std::lock_guard lock(m_mutex);
    auto content = m_blobs->read(version.hash, version.size);
    auto hash = contentHash(content);
    return insertVersion(content, hash, version.pointerID, VersionSource::restored, fileName, path, date, version.id,
        std::nullopt);
}

std::vector<FileVersion> HistoryStore::versions(const Uuid& pointerID)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_database->prepare(std::string("SELECT ") + std::string(recordColumns)
        + " FROM VersionRecord WHERE pointerId = ?1 ORDER BY sequence DESC");
    statement.bind(1, pointerID.toString());
    std::vector<FileVersion> result;
    while (statement.step())
        result.push_back(FileVersion::from(recordFrom(statement)));
    return result;
}

std::int64_t HistoryStore::versionCount(const Uuid& pointerID)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_database->prepare("SELECT count(*) FROM VersionRecord WHERE pointerId = ?1");
    statement.bind(1, pointerID.toString());
    return statement.step() ? statement.integer(0) : 0;
}

std::optional<FileVersion> HistoryStore::version(const Uuid& id)
{
    std::lock_guard lock(m_mutex);
    auto record = versionRecord(id);
    if (!record)
        return std::nullopt;
    return FileVersion::from(*record);
}

std::string HistoryStore::data(const FileVersion& version)
{
    std::lock_guard lock(m_mutex);
    return m_blobs->read(version.hash, version.size);
}

std::int64_t HistoryStore::spaceUsed() noexcept
{
    std::lock_guard lock(m_mutex);
    return m_blobs->spaceUsed();
}

void HistoryStore::name(const Uuid& id, const std::optional<std::string>& name)
{
    std::optional<std::string> stored;
    if (name) {
        auto text = trimmed(*name);
        if (!text.empty())
            stored = std::move(text);
    }
    std::lock_guard lock(m_mutex);
    if (!versionRecord(id))
        throw HistoryError::unknownVersion();
    auto statement = m_database->prepare("UPDATE VersionRecord SET name = ?2 WHERE id = ?1");
    statement.bind(1, id.toString()).bind(2, stored);
    statement.step();
}

void HistoryStore::removeBlobsIfUnused(const std::vector<std::string>& hashes)
{
    auto statement = m_database->prepare("SELECT count(*) FROM VersionRecord WHERE contentHash = ?1");
    for (const auto& hash : hashes) {
        statement.reset();
        statement.bind(1, std::string_view(hash));
        if (statement.step() && statement.integer(0) == 0)
            m_blobs->remove(hash);
    }
}

void HistoryStore::deleteVersions(const Uuid& pointerID)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> hashes;
    m_database->transaction([&] {
        auto select = m_database->prepare("SELECT DISTINCT contentHash FROM VersionRecord WHERE pointerId = ?1");
        select.bind(1, pointerID.toString());
        while (select.step())
            hashes.push_back(select.text(0));
        auto remove = m_database->prepare("DELETE FROM VersionRecord WHERE pointerId = ?1");
        remove.bind(1, pointerID.toString());
        remove.step();
    });
    removeBlobsIfUnused(hashes);
}

void HistoryStore::clear()
{
    std::lock_guard lock(m_mutex);
    m_database->transaction([&] { m_database->execute("DELETE FROM VersionRecord"); });
    m_blobs->recreate();
}

HistoryPruning HistoryStore::prune(HistoryKeep keep, std::int64_t budget, Date now, const icu::Calendar& calendar)
{
    std::lock_guard lock(m_mutex);
    std::vector<RetentionEntry> entries;
    std::unordered_map<Uuid, std::int64_t> rowids;
    {
        auto statement = m_database->prepare(
            "SELECT id, pointerId, sequence, date, contentHash, name IS NOT NULL, rowid FROM VersionRecord"
            " ORDER BY date, rowid");
        while (statement.step()) {
            rowids.emplace(uuidColumn(statement, 0), statement.integer(6));
            entries.push_back(RetentionEntry {
                .id = uuidColumn(statement, 0),
                .pointerId = uuidColumn(statement, 1),
                .sequence = statement.integer(2),
                .date = fromStored(statement.integer(3)),
                .contentHash = statement.text(4),
                .named = statement.integer(5) != 0,
            });
        }
    }
    std::unordered_map<std::string, std::int64_t> blobSizes;
    for (const auto& entry : entries) {
        if (!blobSizes.contains(entry.contentHash))
            blobSizes.emplace(entry.contentHash, m_blobs->fileSize(entry.contentHash));
    }

    auto plan = planRetention(entries, blobSizes, keep, budget, now, calendar);
    if (!plan.removed.empty()) {
        m_database->transaction([&] {
            // In table order, which keeps the pages each deletion touches close together.
            std::vector<std::int64_t> doomed;
            doomed.reserve(plan.removed.size());
            for (const auto& id : plan.removed)
                doomed.push_back(rowids.at(id));
            std::sort(doomed.begin(), doomed.end());
            auto remove = m_database->prepare("DELETE FROM VersionRecord WHERE rowid = ?1");
            for (auto rowid : doomed) {
                remove.reset();
                remove.bind(1, rowid);
                remove.step();
            }
        });
    }
    // Only after the deletions are committed: a failed save leaves every blob its records need.
    for (const auto& hash : plan.deadHashes)
        m_blobs->remove(hash);
    return HistoryPruning { static_cast<std::int64_t>(plan.removed.size()), m_blobs->spaceUsed() };
}

}
