/*
 * Stores file versions as rows in an SQLite table and their contents as blobs named by SHA-256
 * hash, so equal contents share one blob. Blobs are written before their row is committed and
 * removed after the deletion of rows is committed; an interruption can thus leave a surplus file,
 * which the next opening sweeps away, but not a row without content. Public operations on versions
 * take m_mutex, while latestRecord, versionRecord, insertVersion and removeBlobsIfUnused expect
 * their caller to hold it.
 */
#include <HistoryKit/HistoryStore.h>

#include "BlobFolderPrivate.h"

#include <HistoryKit/BlobCodec.h>
#include <HistoryKit/HistoryError.h>
#include <HistoryKit/HistoryRetention.h>

#include <PlatformKit/FileError.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKit/SqliteDatabase.h>
#include <PlatformKit/XdgPaths.h>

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
// Raising this needs a matching step in the migrate callback of the constructor, which acts only
// on version 0.
constexpr std::int32_t schemaVersion = 1;

// The order is a contract: recordFrom reads these columns by index 0 to 11, and insertVersion
// binds them as ?1 to ?12. A new column belongs at the end of this list and in both of those
// places.
constexpr std::string_view recordColumns
    = "id, pointerId, sequence, date, contentHash, size, source, name, fileName, path, restoredFrom, note";

void createSchema(SqliteDatabase& database)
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
    // This index serves the lookups by pointer that sort by sequence, the next one the count per
    // hash in removeBlobsIfUnused, and the last the date order that prune reads in.
    database.execute("CREATE INDEX IF NOT EXISTS VersionRecordPointer ON VersionRecord(pointerId, sequence)");
    database.execute("CREATE INDEX IF NOT EXISTS VersionRecordHash ON VersionRecord(contentHash)");
    database.execute("CREATE INDEX IF NOT EXISTS VersionRecordDate ON VersionRecord(date)");
}

std::int64_t toStored(Date date)
{
    // A signed 64-bit count of nanoseconds reaches to the year 2262.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
}

Date fromStored(std::int64_t nanoseconds)
{
    return Date(std::chrono::duration_cast<Date::duration>(std::chrono::nanoseconds(nanoseconds)));
}

Uuid uuidColumn(const SqliteStatement& statement, int column)
{
    // Text that is no UUID gives a default Uuid instead of an exception, so one bad row does not
    // stop the reading of a list.
    return Uuid::fromString(statement.columnText(column)).value_or(Uuid());
}

VersionRecord recordFrom(const SqliteStatement& statement)
{
    VersionRecord record;
    record.id = uuidColumn(statement, 0);
    record.pointerId = uuidColumn(statement, 1);
    record.sequence = statement.columnInt(2);
    record.date = fromStored(statement.columnInt(3));
    record.contentHash = statement.columnText(4);
    record.size = statement.columnInt(5);
    record.source = statement.columnText(6);
    record.name = statement.columnOptionalText(7);
    record.fileName = statement.columnText(8);
    record.path = statement.columnText(9);
    if (auto text = statement.columnOptionalText(10))
        record.restoredFrom = Uuid::fromString(*text);
    record.note = statement.columnOptionalText(11);
    return record;
}

// Trims Unicode white space and line breaks from both ends.
std::string trimmed(std::string_view text)
{
    // Decodes the character at offset and reports through next where the following one begins.
    // Ill-formed UTF-8 gives a negative character, which counts as no space and is therefore kept.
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
    // UTF-8 is walked forward once, and end moves only past characters that are not spaces. For "
    // a b " start is 2 and end finishes at 5, giving "a b": the inner space stays and the trailing
    // one is cut. Text of spaces alone leaves end equal to start and gives an empty string.
    int32_t end = start;
    for (int32_t offset = start; offset < static_cast<int32_t>(text.size());) {
        bool space = isSpaceAt(offset, next);
        offset = next;
        if (!space)
            end = offset;
    }
    return std::string(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
}


}

HistoryStore::HistoryStore(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        throw FileError::fromErrno(error.value(), FileOperation::write, folder);
    SqliteOpenOptions options;
    options.applicationId = applicationId;
    options.userVersion = schemaVersion;
    options.migrate = [](SqliteDatabase& database, std::int32_t fromVersion) {
        if (fromVersion == 0)
            createSchema(database);
    };
    // SQLite failures are turned into storeUnavailable with the file's path, so callers need not
    // know SqliteError. A negative cache_size is counted in KiB, so -32768 asks for 32 MiB.
    try {
        m_database = std::make_unique<SqliteDatabase>(SqliteDatabase::open(folder / databaseFileName, options));
        // Pruning touches every row; a larger page cache keeps its deletions off the disk until commit.
        m_database->execute("PRAGMA cache_size = -32768");
    } catch (const SqliteError& failure) {
        throw HistoryError(HistoryErrorCode::storeUnavailable, (folder / databaseFileName).string() + ": " + failure.what());
    }
    m_blobs = std::make_unique<BlobFolder>(folder / blobFolderName, BlobCodec::standard());
    std::filesystem::create_directories(m_blobs->folder(), error);
    if (error)
        throw FileError::fromErrno(error.value(), FileOperation::write, m_blobs->folder());
    // Comes last because the sweep needs both the open database and the blob folder.
    removeLeftovers();
}

HistoryStore::~HistoryStore() = default;

std::filesystem::path HistoryStore::defaultFolder()
{
    return XdgPaths::dataFolder() / "History";
}

// A failure to open is logged and gives a null pointer, which HistoryRecorder accepts and takes as
// having nothing to record into.
std::shared_ptr<HistoryStore> HistoryStore::openForApplication(const std::filesystem::path& folder)
{
    try {
        return std::make_shared<HistoryStore>(folder);
    } catch (const std::exception& failure) {
        Logger(LogCategory::app).error("History failed to open: %{public}s", failure.what());
    }
    return nullptr;
}

void HistoryStore::removeLeftovers() noexcept
{
    // A process that ends between writing a blob and committing its record, or halfway through a
    // blob's temporary file, leaves files no record names; nothing else would ever remove them.
    // The write lock keeps other connections from committing a record meanwhile, and they write
    // their blobs under that same lock, so no blob about to be named is taken.
    try {
        m_database->transaction([&] {
            std::unordered_set<std::string> referenced;
            auto statement = m_database->prepare("SELECT DISTINCT contentHash FROM VersionRecord");
            while (statement.step())
                referenced.insert(statement.columnText(0));
            m_blobs->removeLeftovers(referenced);
        });
    } catch (const std::exception& failure) {
        // Leftover files merely take up space, so a failed sweep does not keep the store from
        // opening; the next opening tries again.
        Logger(LogCategory::app).error("History could not remove leftover files: %{public}s", failure.what());
    }
}

// Ordered by sequence rather than date, so the answer holds even if the clock was set back between
// two versions.
std::optional<VersionRecord> HistoryStore::latestRecord(const Uuid& pointerID)
{
    auto statement = m_database->prepare(std::string("SELECT ") + std::string(recordColumns)
        + " FROM VersionRecord WHERE pointerId = ?1 ORDER BY sequence DESC LIMIT 1");
    statement.bindText(1, pointerID.toString());
    if (!statement.step())
        return std::nullopt;
    return recordFrom(statement);
}

std::optional<VersionRecord> HistoryStore::versionRecord(const Uuid& id)
{
    auto statement = m_database->prepare(
        std::string("SELECT ") + std::string(recordColumns) + " FROM VersionRecord WHERE id = ?1 LIMIT 1");
    statement.bindText(1, id.toString());
    if (!statement.step())
        return std::nullopt;
    return recordFrom(statement);
}

// Adds a version unless the pointer's latest one has the same hash, in which case nullopt is
// returned and nothing is written. Only the latest is compared: contents A, B, A give three rows,
// the first and third naming the same blob.
std::optional<FileVersion> HistoryStore::insertVersion(std::string_view content, const std::string& hash,
    const Uuid& pointerID, VersionSource source, const std::string& fileName, const std::string& path, Date date,
    const std::optional<Uuid>& restoredFrom, const std::optional<std::string>& note)
{
    // One transaction from the blob's write to its record's commit: another connection's sweep
    // of leftovers (at its opening) waits for it rather than taking the new blob.
    return m_database->transaction([&]() -> std::optional<FileVersion> {
        // Read inside the transaction, so that no other connection can commit a version between
        // this look and the insert and end up with the same sequence.
        auto latest = latestRecord(pointerID);
        if (latest && latest->contentHash == hash)
            return std::nullopt;
        // The blob goes first: a record never names content that is not on disk.
        m_blobs->write(content, hash);

        VersionRecord record;
        record.id = Uuid::random();
        record.pointerId = pointerID;
        // Counts on from the latest version rather than from the number of rows, because pruning
        // leaves gaps: if 2 and 3 of 1 to 5 are gone, the next is still 6. A pointer without rows
        // starts at 1.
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
        // The eighth value, the name, starts as null; name() sets it later.
        statement.bindText(1, record.id.toString())
            .bindText(2, record.pointerId.toString())
            .bindInt(3, record.sequence)
            .bindInt(4, toStored(record.date))
            .bindText(5, record.contentHash)
            .bindInt(6, record.size)
            .bindText(7, record.source)
            .bindNull(8)
            .bindText(9, record.fileName)
            .bindText(10, record.path)
            .bindOptionalText(11, record.restoredFrom ? std::optional(record.restoredFrom->toString()) : std::nullopt)
            .bindOptionalText(12, record.note);
        statement.run();
        return FileVersion::from(record);
    });
}

std::optional<FileVersion> HistoryStore::record(std::string_view content, const Uuid& pointerID, VersionSource source,
    const std::string& fileName, const std::string& path, Date date, const std::optional<Uuid>& restoredFrom,
    const std::optional<std::string>& note)
{
    // Hashing needs no shared state, so it is done before the lock and large content does not hold
    // up other threads.
    auto hash = sha256Hex(content);
    std::lock_guard lock(m_mutex);
    return insertVersion(content, hash, pointerID, source, fileName, path, date, restoredFrom, note);
}

std::optional<FileVersion> HistoryStore::restore(const FileVersion& version, const std::string& fileName,
    const std::string& path, Date date)
{
    // Restoring adds a new version that refers to the old one and leaves the old row alone; if the
    // content equals the latest version, nothing is added. The lock spans reading and inserting,
    // and insertVersion is called directly because record would take m_mutex again.
    std::lock_guard lock(m_mutex);
    auto content = m_blobs->read(version.hash, version.size);
    auto hash = sha256Hex(content);
    return insertVersion(content, hash, version.pointerID, VersionSource::restored, fileName, path, date, version.id,
        std::nullopt);
}

std::vector<FileVersion> HistoryStore::versions(const Uuid& pointerID)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_database->prepare(std::string("SELECT ") + std::string(recordColumns)
        + " FROM VersionRecord WHERE pointerId = ?1 ORDER BY sequence DESC");
    statement.bindText(1, pointerID.toString());
    std::vector<FileVersion> result;
    while (statement.step())
        result.push_back(FileVersion::from(recordFrom(statement)));
    return result;
}

std::int64_t HistoryStore::versionCount(const Uuid& pointerID)
{
    std::lock_guard lock(m_mutex);
    auto statement = m_database->prepare("SELECT count(*) FROM VersionRecord WHERE pointerId = ?1");
    statement.bindText(1, pointerID.toString());
    return statement.step() ? statement.columnInt(0) : 0;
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
    // The lock keeps a prune, clear or deletion on this store from removing the blob during the
    // read.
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
    // Blank input is stored as null, just like no name at all. This matters beyond display: prune
    // treats any name that is not null as protection, so clearing the name makes the version
    // removable again.
    std::optional<std::string> stored;
    if (name) {
        auto text = trimmed(*name);
        if (!text.empty())
            stored = std::move(text);
    }
    std::lock_guard lock(m_mutex);
    // An UPDATE that matches no row succeeds silently in SQLite, so an unknown id has to be found
    // out beforehand.
    if (!versionRecord(id))
        throw HistoryError::unknownVersion();
    auto statement = m_database->prepare("UPDATE VersionRecord SET name = ?2 WHERE id = ?1");
    statement.bindText(1, id.toString()).bindOptionalText(2, stored);
    statement.run();
}

// Expects the rows to be deleted and committed already. Each hash is counted again over the whole
// table, because another pointer may hold the same content.
void HistoryStore::removeBlobsIfUnused(const std::vector<std::string>& hashes)
{
    auto statement = m_database->prepare("SELECT count(*) FROM VersionRecord WHERE contentHash = ?1");
    for (const auto& hash : hashes) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        statement.reset();
        statement.bindText(1, hash);
        if (statement.step() && statement.columnInt(0) == 0)
            m_blobs->remove(hash);
    }
}

void HistoryStore::deleteVersions(const Uuid& pointerID)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> hashes;
    m_database->transaction([&] {
        // The hashes must be collected before the DELETE, since afterwards no row tells which
        // blobs this pointer used.
        auto select = m_database->prepare("SELECT DISTINCT contentHash FROM VersionRecord WHERE pointerId = ?1");
        select.bindText(1, pointerID.toString());
        while (select.step())
            hashes.push_back(select.columnText(0));
        auto remove = m_database->prepare("DELETE FROM VersionRecord WHERE pointerId = ?1");
        remove.bindText(1, pointerID.toString());
        remove.run();
    });
    // Outside the transaction on purpose: had the blobs gone first and the commit failed, the
    // surviving rows would name missing content.
    removeBlobsIfUnused(hashes);
}

void HistoryStore::clear()
{
    std::lock_guard lock(m_mutex);
    // Rows go before blobs here too; if the process ends in between, the blobs are left without a
    // row and the next opening removes them.
    m_database->transaction([&] { m_database->execute("DELETE FROM VersionRecord"); });
    m_blobs->recreate();
}

// Loads a summary of the whole table, lets planRetention choose, then deletes the chosen rows in
// one transaction and the dead blobs after it. The lock is held throughout, so no version can be
// added through this store between planning and deleting.
HistoryPruning HistoryStore::prune(HistoryKeep keep, std::int64_t budget, Date now, const icu::Calendar& calendar)
{
    std::lock_guard lock(m_mutex);
    std::vector<RetentionEntry> entries;
    std::unordered_map<Uuid, std::int64_t> rowids;
    {
        // The date order is what planRetention requires, and rowid settles equal dates the same
        // way each time. The enclosing block finishes this SELECT before the deletions begin.
        auto statement = m_database->prepare(
            "SELECT id, pointerId, sequence, date, contentHash, name IS NOT NULL, rowid FROM VersionRecord"
            " ORDER BY date, rowid");
        while (statement.step()) {
            rowids.emplace(uuidColumn(statement, 0), statement.columnInt(6));
            entries.push_back(RetentionEntry {
                .id = uuidColumn(statement, 0),
                .pointerId = uuidColumn(statement, 1),
                .sequence = statement.columnInt(2),
                .date = fromStored(statement.columnInt(3)),
                .contentHash = statement.columnText(4),
                .named = statement.columnInt(5) != 0,
            });
        }
    }
    std::unordered_map<std::string, std::int64_t> blobSizes;
    for (const auto& entry : entries) {
        // Versions may share a blob, so its file size is looked up once per hash.
        if (!blobSizes.contains(entry.contentHash))
            blobSizes.emplace(entry.contentHash, m_blobs->fileSize(entry.contentHash));
    }

    auto plan = planRetention(entries, blobSizes, keep, budget, now, calendar);
    // With nothing to remove, no write transaction is opened.
    if (!plan.removed.empty()) {
        m_database->transaction([&] {
            // In table order, which keeps the pages each deletion touches close together.
            std::vector<std::int64_t> doomed;
            doomed.reserve(plan.removed.size());
            // The plan names versions by id while the deletion works by rowid. The lookup cannot
            // miss, because the plan's ids come from the same entries that filled the map.
            for (const auto& id : plan.removed)
                doomed.push_back(rowids.at(id));
            std::sort(doomed.begin(), doomed.end());
            auto remove = m_database->prepare("DELETE FROM VersionRecord WHERE rowid = ?1");
            for (auto rowid : doomed) {
                remove.reset();
                remove.bindInt(1, rowid);
                remove.run();
            }
        });
    }
    // Only after the deletions are committed: a failed save leaves every blob its records need.
    for (const auto& hash : plan.deadHashes)
        m_blobs->remove(hash);
    // The space is measured after the blobs are removed, so it reports what remains, not what was
    // freed.
    return HistoryPruning { static_cast<std::int64_t>(plan.removed.size()), m_blobs->spaceUsed() };
}

}
