#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <PlatformKit/FileError.h>
#include <PlatformKit/XdgPaths.h>

#include <sqlite3.h>

#include <system_error>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr const char* kPortableFile = "Portable.store";
constexpr const char* kLocalFile = "Local.store";
constexpr const char* kEarlierFile = "Library.store";

SqliteOpenOptions portableOptions()
{
    SqliteOpenOptions options;
    options.applicationId = LocalProjectStore::kApplicationId;
    options.userVersion = LocalProjectStore::kSchemaVersion;
    // Tables are created together with the migration and the device record, in one
    // transaction, so a half-made library is recognised as new at the next launch.
    options.migrate = [](SqliteDatabase&, std::int32_t) { };
    // Most requirements write both files. With rollback journals SQLite commits them together
    // (a WAL commits each file on its own, and a crash between the two left roots without
    // grants and grants without roots).
    options.journal = SqliteJournal::rollback;
    return options;
}

std::string localMemoryUri(const std::string& name)
{
    return "file:/ostrel-" + name + "-local?vfs=memdb";
}

// Whole-library reads (states, paths) touch every pointer: keep a large library in the cache.
void tuneCache(SqliteDatabase& database)
{
    database.execute("PRAGMA main.cache_size = -32768; PRAGMA local.cache_size = -32768");
}

SqliteDatabase openConnection(const std::optional<std::filesystem::path>& directory, const std::string& memoryName)
{
    if (directory) {
        auto database = SqliteDatabase::open(*directory / kPortableFile, portableOptions());
        database.attach(*directory / kLocalFile, "local");
        tuneCache(database);
        return database;
    }
    auto database = SqliteDatabase::openSharedInMemory(memoryName + "-portable", portableOptions());
    auto attach = database.prepare("ATTACH DATABASE ?1 AS local");
    attach.bindText(1, localMemoryUri(memoryName));
    attach.run();
    return database;
}

std::int64_t pragmaValue(SqliteDatabase& database, const char* sql)
{
    auto statement = database.prepare(sql);
    return statement.step() ? statement.columnInt(0) : 0;
}

// The attached Local store gets the same checks as the main file.
void checkLocalStore(SqliteDatabase& database)
{
    auto applicationId = pragmaValue(database, "PRAGMA local.application_id");
    auto userVersion = pragmaValue(database, "PRAGMA local.user_version");
    auto objects = pragmaValue(database, "SELECT count(*) FROM local.sqlite_schema");
    if (applicationId == 0 && userVersion == 0 && objects == 0)
        return;
    if (applicationId != LocalProjectStore::kApplicationId)
        throw SqliteError(SqliteErrorCode::foreignFile, "Library: Local.store belongs to another application");
    if (userVersion > LocalProjectStore::kSchemaVersion)
        throw SqliteError(SqliteErrorCode::newerVersion, "Library: Local.store was written by a newer version");
}

// The earlier store is only read. Attached read-only, neither a failed migration nor SQLite's
// clean-up when it is detached (folding its write-ahead log back in) changes it.
std::string readOnlyName(const std::filesystem::path& file)
{
    if (!sqlite3_compileoption_used("USE_URI"))
        return file.string();
    std::string uri = "file:";
    for (unsigned char c : file.string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x20) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?mode=ro";
}

std::string hostName()
{
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        return "localhost";
    return name;
}

void createDirectory(const std::filesystem::path& directory)
{
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error)
        throw FileError::fromErrno(error.value(), FileOperation::write, directory);
}

}

LocalProjectStore::LocalProjectStore(const std::optional<std::filesystem::path>& directory, Options options)
    : m_directory(directory)
    , m_memoryName(directory ? std::string() : "library-" + Uuid::random().toString())
    , m_bookmarks(options.bookmarks ? *options.bookmarks : BookmarkService::standard())
    , m_pool(options.pool ? *options.pool : WorkerPool::shared())
    , m_database(openConnection(directory, m_memoryName))
    , m_deviceID(Uuid::random())
{
    openDatabases();
    watchReconcileInputs();
}

LocalProjectStore::~LocalProjectStore()
{
    *m_alive = false;
    // The queued writes use this store's members: they finish while all of them are there.
    m_database.waitForQueuedWrites();
}

std::unique_ptr<LocalProjectStore> LocalProjectStore::openCreatingDirectory(const std::filesystem::path& directory,
    Options options)
{
    createDirectory(directory);
    return std::make_unique<LocalProjectStore>(directory, options);
}

std::unique_ptr<LocalProjectStore> LocalProjectStore::open(bool inMemory, Options options)
{
    if (inMemory)
        return std::make_unique<LocalProjectStore>(std::nullopt, options);
    return openCreatingDirectory(XdgPaths::dataFolder(), options);
}

bool LocalProjectStore::needsMigration(const std::filesystem::path& directory)
{
    std::error_code error;
    return !std::filesystem::exists(directory / kPortableFile, error);
}

void LocalProjectStore::openDatabases()
{
    checkLocalStore(m_database);
    // Opening created Portable.store if it was missing; a file without the library's tables (a
    // first launch that was killed half-way) still counts as new, so the migration runs again.
    m_isNew = !m_directory || !library::hasPortableSchema(m_database);

    std::optional<std::filesystem::path> earlier;
    if (m_isNew && m_directory) {
        std::error_code error;
        if (std::filesystem::is_regular_file(*m_directory / kEarlierFile, error))
            earlier = *m_directory / kEarlierFile;
    }
    // Whatever fails while the earlier file is opened or read fails the migration.
    bool migrationFailed = false;
    auto migrationStep = [&](auto&& step) {
        try {
            step();
        } catch (...) {
            migrationFailed = true;
            throw;
        }
    };
    bool attached = false;
    try {
        if (earlier) {
            migrationStep([&] {
                auto attach = m_database.prepare("ATTACH DATABASE ?1 AS earlier");
                attach.bindText(1, readOnlyName(std::filesystem::absolute(*earlier)));
                attach.run();
                attached = true;
            });
        }
        change([&] {
            createTables();
            if (earlier)
                migrationStep([&] { migrateLibraryStore(*m_directory); });
            repairCrossStoreDamage();
            m_deviceID = loadDeviceID();
        });
    } catch (...) {
        if (attached)
            m_database.detach("earlier");
        // The migration is tried once. The library is made without it, so the next launch opens
        // that library instead of failing again; the earlier file keeps its name and content.
        if (migrationFailed) {
            try {
                change([&] { createTables(); });
            } catch (const SqliteError&) {
            }
        }
        throw;
    }

    if (!earlier)
        return;
    m_database.detach("earlier");
    for (const char* suffix : { "", "-shm", "-wal" }) {
        auto from = *m_directory / (std::string(kEarlierFile) + suffix);
        auto to = *m_directory / (std::string(kEarlierFile) + ".migrated" + suffix);
        std::error_code error;
        // Never replace a file that already has the new name; that move is simply skipped.
        if (!std::filesystem::exists(from, error) || std::filesystem::exists(to, error))
            continue;
        std::filesystem::rename(from, to, error);
    }
}

void LocalProjectStore::createTables()
{
    library::createSchema(m_database);
    if (pragmaValue(m_database, "PRAGMA local.user_version") == 0) {
        m_database.execute("PRAGMA local.application_id = " + std::to_string(kApplicationId));
        m_database.execute("PRAGMA local.user_version = " + std::to_string(kSchemaVersion));
    }
}

void LocalProjectStore::migrateLibraryStore(const std::filesystem::path&)
{
    m_database.execute(R"sql(
INSERT INTO main.RootRecord (id, kind, displayName, originDeviceId, isFolder)
  SELECT id, kind, displayName, originDeviceId, NULL FROM earlier.RootRecord WHERE true ORDER BY rowid
  ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, displayName = excluded.displayName,
    originDeviceId = excluded.originDeviceId, isFolder = excluded.isFolder;
INSERT INTO main.PointerRecord (id, rootId, relativePath, lastReadAt, lastReadHash)
  SELECT id, rootId, relativePath, lastReadAt, lastReadHash FROM earlier.PointerRecord WHERE true ORDER BY rowid
  ON CONFLICT (id) DO UPDATE SET rootId = excluded.rootId, relativePath = excluded.relativePath,
    lastReadAt = excluded.lastReadAt, lastReadHash = excluded.lastReadHash;
INSERT INTO main.ReadingStateRecord (pointerId, anchorLine, anchorOffset, tocOpen)
  SELECT pointerId, anchorLine, anchorOffset, tocOpen FROM earlier.ReadingStateRecord WHERE true ORDER BY rowid
  ON CONFLICT (pointerId) DO UPDATE SET anchorLine = excluded.anchorLine, anchorOffset = excluded.anchorOffset,
    tocOpen = excluded.tocOpen;
INSERT INTO local.LocalGrantRecord (rootId, bookmark, lastKnownPath, fileIdentity)
  SELECT rootId, bookmark, lastKnownPath, NULL FROM earlier.LocalGrantRecord WHERE true ORDER BY rowid
  ON CONFLICT (rootId) DO UPDATE SET bookmark = excluded.bookmark, lastKnownPath = excluded.lastKnownPath,
    fileIdentity = excluded.fileIdentity;
INSERT INTO local.LocalRecentRecord (pointerId, openedAt)
  SELECT pointerId, openedAt FROM earlier.LocalRecentRecord WHERE true ORDER BY rowid
  ON CONFLICT (pointerId) DO UPDATE SET openedAt = excluded.openedAt;
)sql");
    // The earlier store never said which roots are folders. Settle it now with the same rule
    // the readers would apply, so these folders are listed, searched and scanned as grants.
    m_database.execute(R"sql(
UPDATE main.RootRecord SET isFolder = NOT EXISTS (
  SELECT 1 FROM main.PointerRecord p WHERE p.rootId = RootRecord.id AND p.relativePath = '')
WHERE isFolder IS NULL;
)sql");
}

Uuid LocalProjectStore::loadDeviceID()
{
    auto devices = library::fetchAll(m_database, "SELECT id FROM local.DeviceRecord ORDER BY rowid LIMIT 1",
        [](const SqliteStatement& s) { return library::columnUuid(s, 0); });
    if (!devices.empty())
        return devices.front();
    DeviceRecord device { Uuid::random(), hostName() };
    library::save(m_database, device);
    return device.id;
}

SqliteDatabase LocalProjectStore::openBackgroundConnection() const
{
    return openConnection(m_directory, m_memoryName);
}

}
