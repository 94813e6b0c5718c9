#include "LibraryTestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace fs = std::filesystem;

namespace {

// A VFS over the default one that counts the calls changing a file (write, truncate, sync,
// delete) and kills the process just before a chosen one. A kill at any moment leaves the files
// as a kill just before the next such call does, so choosing that call at random reaches every
// state a kill can leave. Syncs are counted but not run: what a killed process wrote has reached
// the kernel, so on a disk they would only cost time.
namespace killing {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs {};
sqlite3_io_methods g_methods {};
std::int64_t g_calls = 0;
std::int64_t g_killAt = 0;

struct File {
    sqlite3_file base;
    sqlite3_file* real;
};

sqlite3_file* real(sqlite3_file* file)
{
    return reinterpret_cast<File*>(file)->real;
}

void changing()
{
    if (++g_calls == g_killAt)
        ::kill(::getpid(), SIGKILL);
}

int close(sqlite3_file* file)
{
    return real(file)->pMethods->xClose(real(file));
}
int read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset)
{
    return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
int write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset)
{
    changing();
    return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int truncate(sqlite3_file* file, sqlite3_int64 size)
{
    changing();
    return real(file)->pMethods->xTruncate(real(file), size);
}
int sync(sqlite3_file*, int)
{
    changing();
    return SQLITE_OK;
}
int fileSize(sqlite3_file* file, sqlite3_int64* size)
{
    return real(file)->pMethods->xFileSize(real(file), size);
}
int lock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xLock(real(file), level);
}
int unlock(sqlite3_file* file, int level)
{
    return real(file)->pMethods->xUnlock(real(file), level);
}
int checkReservedLock(sqlite3_file* file, int* result)
{
    return real(file)->pMethods->xCheckReservedLock(real(file), result);
}
int fileControl(sqlite3_file* file, int operation, void* argument)
{
    return real(file)->pMethods->xFileControl(real(file), operation, argument);
}
int sectorSize(sqlite3_file* file)
{
    return real(file)->pMethods->xSectorSize(real(file));
}
int deviceCharacteristics(sqlite3_file* file)
{
    return real(file)->pMethods->xDeviceCharacteristics(real(file));
}
int shmMap(sqlite3_file* file, int region, int size, int extend, void volatile** address)
{
    return real(file)->pMethods->xShmMap(real(file), region, size, extend, address);
}
int shmLock(sqlite3_file* file, int offset, int count, int flags)
{
    return real(file)->pMethods->xShmLock(real(file), offset, count, flags);
}
void shmBarrier(sqlite3_file* file)
{
    real(file)->pMethods->xShmBarrier(real(file));
}
int shmUnmap(sqlite3_file* file, int deleteFlag)
{
    return real(file)->pMethods->xShmUnmap(real(file), deleteFlag);
}
int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages)
{
    return real(file)->pMethods->xFetch(real(file), offset, amount, pages);
}
int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages)
{
    return real(file)->pMethods->xUnfetch(real(file), offset, pages);
}

int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* wrapper = reinterpret_cast<File*>(file);
    wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
    int result = g_real->xOpen(g_real, name, wrapper->real, flags, outFlags);
    wrapper->base.pMethods = wrapper->real->pMethods ? &g_methods : nullptr;
    return result;
}
int remove(sqlite3_vfs*, const char* name, int)
{
    changing();
    return g_real->xDelete(g_real, name, 0);
}
int access(sqlite3_vfs*, const char* name, int flags, int* result)
{
    return g_real->xAccess(g_real, name, flags, result);
}
int fullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
int randomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}
int sleep(sqlite3_vfs*, int microseconds)
{
    return g_real->xSleep(g_real, microseconds);
}
int currentTime(sqlite3_vfs*, double* now)
{
    return g_real->xCurrentTime(g_real, now);
}
int lastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError(g_real, size, out);
}
int currentTime64(sqlite3_vfs*, sqlite3_int64* now)
{
    return g_real->xCurrentTimeInt64(g_real, now);
}

// Becomes the process's default VFS; a kill at call `killAt` from now (never when 0).
void install(std::int64_t killAt)
{
    g_killAt = killAt;
    g_calls = 0;
    if (!g_real) {
        g_real = sqlite3_vfs_find(nullptr);
        g_methods = { 3, close, read, write, truncate, sync, fileSize, lock, unlock, checkReservedLock, fileControl,
            sectorSize, deviceCharacteristics, shmMap, shmLock, shmBarrier, shmUnmap, fetch, unfetch };
        g_vfs.iVersion = 2;
        g_vfs.szOsFile = static_cast<int>(sizeof(File)) + g_real->szOsFile;
        g_vfs.mxPathname = g_real->mxPathname;
        g_vfs.zName = "ostrel-killing";
        g_vfs.xOpen = open;
        g_vfs.xDelete = remove;
        g_vfs.xAccess = access;
        g_vfs.xFullPathname = fullPathname;
        g_vfs.xRandomness = randomness;
        g_vfs.xSleep = sleep;
        g_vfs.xCurrentTime = currentTime;
        g_vfs.xGetLastError = lastError;
        g_vfs.xCurrentTimeInt64 = currentTime64;
    }
    // Registering again makes it the default once more (after SQLite was started anew).
    sqlite3_vfs_register(&g_vfs, 1);
}

}

// SQLite's memory in a child, from an arena with a free list per power-of-two size. A forked
// child pays a page fault for every page it first writes, and the general allocator (above all
// under AddressSanitizer, which records a stack for each allocation in a table shared with the
// parent) writes many; the arena reuses the few it takes.
namespace arena {

constexpr std::size_t kHeader = 16;
constexpr int kClasses = 40;
char* g_next = nullptr;
char* g_end = nullptr;
void* g_free[kClasses] = {};

int classOf(int size)
{
    int sizeClass = 4;
    while ((std::size_t(1) << sizeClass) < static_cast<std::size_t>(size) + kHeader)
        ++sizeClass;
    return sizeClass;
}

void* allocate(int size)
{
    if (size <= 0)
        return nullptr;
    int sizeClass = classOf(size);
    char* block = static_cast<char*>(g_free[sizeClass]);
    if (block) {
        g_free[sizeClass] = *reinterpret_cast<void**>(block + kHeader);
    } else {
        std::size_t bytes = std::size_t(1) << sizeClass;
        if (static_cast<std::size_t>(g_end - g_next) < bytes)
            return nullptr;
        block = g_next;
        g_next += bytes;
    }
    *reinterpret_cast<int*>(block) = sizeClass;
    return block + kHeader;
}

void release(void* pointer)
{
    if (!pointer)
        return;
    char* block = static_cast<char*>(pointer) - kHeader;
    int sizeClass = *reinterpret_cast<int*>(block);
    *reinterpret_cast<void**>(pointer) = g_free[sizeClass];
    g_free[sizeClass] = block;
}

int sizeOf(void* pointer)
{
    int sizeClass = *reinterpret_cast<int*>(static_cast<char*>(pointer) - kHeader);
    return static_cast<int>((std::size_t(1) << sizeClass) - kHeader);
}

void* reallocate(void* pointer, int size)
{
    void* moved = allocate(size);
    if (!moved)
        return nullptr;
    if (pointer)
        std::memcpy(moved, pointer, static_cast<std::size_t>(std::min(size, sizeOf(pointer))));
    release(pointer);
    return moved;
}

int roundUp(int size)
{
    return static_cast<int>((std::size_t(1) << classOf(size)) - kHeader);
}

int init(void*)
{
    return SQLITE_OK;
}

void shutdown(void*) { }

// SQLite takes its memory from the arena from now on; call before it opens anything.
void install()
{
    constexpr std::size_t kSize = std::size_t(1) << 30;
    void* space = ::mmap(nullptr, kSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (space == MAP_FAILED)
        return;
    g_next = static_cast<char*>(space);
    g_end = g_next + kSize;
    static const sqlite3_mem_methods methods { allocate, release, reallocate, sizeOf, roundUp, init, shutdown, nullptr };
    sqlite3_shutdown();
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
    sqlite3_initialize();
}

}

fs::path writeFile(const fs::path& path)
{
    std::ofstream(path) << path.filename().string();
    return path;
}

// The requirements the child runs, each writing both stores: new files registered, relinked
// outside every folder and into a granted folder, and added to a project.
void runRequirements(const fs::path& library, const fs::path& files, int run, WorkerPool& pool)
{
    auto bookmarks = BookmarkService::makePathBookmarks();
    LocalProjectStore store(library, { bookmarks.get(), &pool });
    auto projects = store.projects();
    Uuid project = projects.empty() ? store.createProject("Kills") : projects.front().id;
    if (store.folderGrants().empty()) {
        fs::create_directories(files / "folder");
        store.addRoot(files / "folder");
    }
    auto name = std::to_string(run) + ".md";
    auto pointer = store.pointerID(writeFile(files / ("a" + name)));
    store.relink(pointer, writeFile(files / ("b" + name)));
    store.relink(pointer, writeFile(files / "folder" / ("c" + name)), std::nullopt);
    store.addFile(writeFile(files / ("d" + name)), std::nullopt, project, std::nullopt);
}

// What a plain SQLite connection finds in the two files after a kill (rolling back what the
// kill left half-done, as any later opening does): integrity, and every record of one store
// that lacks its partner in the other.
std::vector<std::string> damageIn(const fs::path& library)
{
    std::vector<std::string> found;
    sqlite3* raw = nullptr;
    // A file the kill kept from being made is made empty, as the next opening would.
    if (sqlite3_open_v2((library / "Portable.store").c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(raw);
        return { "cannot open Portable.store" };
    }
    auto rows = [&](const std::string& sql) {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            values.push_back(std::string("cannot run ") + sql + ": " + sqlite3_errmsg(raw));
            return values;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string value;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                if (auto text = sqlite3_column_text(statement, column))
                    value += (column ? " " : "") + std::string(reinterpret_cast<const char*>(text));
            }
            values.push_back(value);
        }
        sqlite3_finalize(statement);
        return values;
    };
    sqlite3_stmt* attach = nullptr;
    sqlite3_prepare_v2(raw, "ATTACH DATABASE ?1 AS local", -1, &attach, nullptr);
    auto local = (library / "Local.store").string();
    sqlite3_bind_text(attach, 1, local.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(attach) != SQLITE_DONE)
        found.push_back(std::string("cannot attach Local.store: ") + sqlite3_errmsg(raw));
    sqlite3_finalize(attach);
    // A kill loses nothing that reached the kernel: the roll-back needs no syncs here. A small
    // cache keeps the child's memory, and so its page faults after the fork, few.
    sqlite3_exec(raw, "PRAGMA main.synchronous = OFF; PRAGMA main.cache_size = 8; PRAGMA local.synchronous = OFF; "
        "PRAGMA local.cache_size = 8", nullptr, nullptr, nullptr);
    for (const char* schema : { "main", "local" }) {
        auto check = rows(std::string("PRAGMA ") + schema + ".integrity_check");
        if (check != std::vector<std::string> { "ok" })
            found.push_back(std::string(schema) + " integrity: " + (check.empty() ? "nothing" : check.front()));
    }
    auto tables = rows("SELECT (SELECT count(*) FROM main.sqlite_schema WHERE name = 'RootRecord'), "
                       "(SELECT count(*) FROM local.sqlite_schema WHERE name = 'LocalGrantRecord')");
    if (tables == std::vector<std::string> { "1 1" }) {
        for (auto& damage : rows(R"sql(
SELECT 'root without grant', id FROM main.RootRecord r
  WHERE kind = 'deviceLocal' AND NOT EXISTS (SELECT 1 FROM local.LocalGrantRecord g WHERE g.rootId = r.id)
UNION ALL SELECT 'grant without root', rootId FROM local.LocalGrantRecord g
  WHERE NOT EXISTS (SELECT 1 FROM main.RootRecord r WHERE r.id = g.rootId)
UNION ALL SELECT 'pointer without root', id FROM main.PointerRecord p
  WHERE NOT EXISTS (SELECT 1 FROM main.RootRecord r WHERE r.id = p.rootId)
UNION ALL SELECT 'own bookmark without pointer', pointerId FROM local.LocalPointerRefRecord f
  WHERE NOT EXISTS (SELECT 1 FROM main.PointerRecord p WHERE p.id = f.pointerId)
UNION ALL SELECT 'own bookmark elsewhere than the grant says', p.id FROM main.PointerRecord p
  JOIN local.LocalGrantRecord g ON g.rootId = p.rootId
  WHERE NOT EXISTS (SELECT 1 FROM local.LocalPointerRefRecord f WHERE f.pointerId = p.id
    AND f.lastKnownPath = CASE p.relativePath WHEN '' THEN g.lastKnownPath ELSE g.lastKnownPath || '/' || p.relativePath END)
UNION ALL SELECT 'node without pointer', id FROM main.NodeRecord n
  WHERE pointerId IS NOT NULL AND NOT EXISTS (SELECT 1 FROM main.PointerRecord p WHERE p.id = n.pointerId)
UNION ALL SELECT 'no device', '' WHERE NOT EXISTS (SELECT 1 FROM local.DeviceRecord)
)sql"))
            found.push_back(damage);
    } else if (tables != std::vector<std::string> { "0 0" }) {
        found.push_back("tables in one store only: " + (tables.empty() ? std::string("?") : tables.front()));
    }
    sqlite3_close(raw);
    return found;
}

struct ChildOutcome {
    bool killed = false;
    bool failed = false;
    // What the child found in the library before it ran anything: the first damage, if any.
    std::string damage;
    // Calls that changed a file, for a run that was not killed.
    std::int64_t calls = 0;
};

template<typename Value>
bool readAll(int descriptor, Value& value)
{
    return ::read(descriptor, &value, sizeof value) == static_cast<ssize_t>(sizeof value);
}

// A child that first checks the library as the last kill left it, then runs the requirements
// and is killed at call `killAt` (or, with none, only checks). Past one first run the parent
// touches no database: a process that stays small forks fast, which counts under
// AddressSanitizer. The child runs only synchronous requirements, which queue nothing on `pool`,
// so the parent's pool (whose threads the child does not have) spares it starting threads.
ChildOutcome runChild(const fs::path& library, const fs::path& files, int run, std::optional<std::int64_t> killAt,
    WorkerPool& pool)
{
    int report[2];
    if (::pipe(report) != 0)
        return { false, true, {}, 0 };
    pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        arena::install();
        auto damage = damageIn(library);
        char text[256] = {};
        if (!damage.empty())
            damage.front().copy(text, sizeof text - 1);
        if (::write(report[1], text, sizeof text) != static_cast<ssize_t>(sizeof text))
            ::_exit(3);
        if (!killAt)
            ::_exit(0);
        killing::install(*killAt);
        try {
            runRequirements(library, files, run, pool);
        } catch (...) {
            ::_exit(2);
        }
        std::int64_t calls = killing::g_calls;
        ::_exit(::write(report[1], &calls, sizeof calls) == static_cast<ssize_t>(sizeof calls) ? 0 : 3);
    }
    ::close(report[1]);
    ChildOutcome outcome;
    char text[256] = {};
    bool checked = readAll(report[0], text);
    outcome.damage = std::string(text, ::strnlen(text, sizeof text));
    readAll(report[0], outcome.calls);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.failed = !checked || (!outcome.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0));
    return outcome;
}

// Every requirement is whole or absent after a kill at any point, in both files at once: 1,000
// kills in all, in eight parts that CTest runs side by side, each with kill points of its own.
class KilledRequirements : public ::testing::TestWithParam<unsigned> { };

TEST_P(KilledRequirements, AreWholeOrAbsentInBothStores)
{
    constexpr int kKills = 125;
    constexpr int kRunsPerLibrary = 25;
    std::mt19937 random(GetParam());
    WorkerPool pool { 1 };
    std::int64_t longestRun = 0;
    {
        // A first run in this process measures how many calls a run makes (the first run of a new
        // library makes the most), and the children inherit SQLite started and every call bound.
        TemporaryFolder scratch;
        TemporaryFolder scratchFiles;
        killing::install(0);
        runRequirements(scratch.path(), scratchFiles.path(), 0, pool);
        damageIn(scratch.path());
        longestRun = killing::g_calls;
    }

    std::unique_ptr<TemporaryFolder> library;
    std::unique_ptr<TemporaryFolder> files;
    int kills = 0;
    int damagedKills = 0;
    std::vector<std::string> examples;
    std::optional<std::int64_t> lastKill;
    auto countDamage = [&](const ChildOutcome& outcome) {
        if (outcome.damage.empty())
            return false;
        ++damagedKills;
        if (examples.size() < 5)
            examples.push_back("kill at call " + (lastKill ? std::to_string(*lastKill) : "none") + ": " + outcome.damage);
        return true;
    };
    for (int run = 0; kills < kKills && run < 2 * kKills; ++run) {
        if (run % kRunsPerLibrary == 0) {
            if (library)
                countDamage(runChild(library->path(), files->path(), run, std::nullopt, pool));
            library = std::make_unique<TemporaryFolder>();
            files = std::make_unique<TemporaryFolder>();
        }
        // Kills land in the making of a new library too.
        std::int64_t killAt = std::uniform_int_distribution<std::int64_t>(1, longestRun)(random);
        auto outcome = runChild(library->path(), files->path(), run, killAt, pool);
        ASSERT_FALSE(outcome.failed) << "run " << run << " could not open or change the library";
        if (countDamage(outcome)) {
            // Each damage is counted once: the library it is in is not used further.
            library = std::make_unique<TemporaryFolder>();
            files = std::make_unique<TemporaryFolder>();
        }
        lastKill = outcome.killed ? std::optional(killAt) : std::nullopt;
        kills += outcome.killed;
    }
    countDamage(runChild(library->path(), files->path(), 0, std::nullopt, pool));
    EXPECT_EQ(kills, kKills);
    EXPECT_EQ(damagedKills, 0) << ::testing::PrintToString(examples);
}

INSTANTIATE_TEST_SUITE_P(CrashSafety, KilledRequirements,
    ::testing::Values(1729u, 4104u, 13832u, 20683u, 32832u, 39312u, 40033u, 46683u));

}
