#include <ProjectKit/LocalProjectStore.h>

#include <PlatformKit/SqliteError.h>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <string_view>

namespace ostrel {

namespace {

// Temporary triggers: they belong to this connection only and change nothing in the files.
// Each notes the pointer whose row changed in a column a pass reads, or NULL for a change that
// needs the whole read (roots, grants, a pointer that went).
constexpr const char* kInputTriggers = R"sql(
CREATE TEMP TRIGGER ReconcilePointerAdded AFTER INSERT ON main.PointerRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NEW.id); END;
CREATE TEMP TRIGGER ReconcilePointerRemoved AFTER DELETE ON main.PointerRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcilePointerChanged AFTER UPDATE ON main.PointerRecord
  WHEN OLD.id IS NOT NEW.id OR OLD.rootId IS NOT NEW.rootId OR OLD.relativePath IS NOT NEW.relativePath
    OR OLD.lastReadHash IS NOT NEW.lastReadHash
  BEGIN SELECT ostrel_reconcile_input_edited(OLD.id), ostrel_reconcile_input_edited(NEW.id); END;
CREATE TEMP TRIGGER ReconcileRootAdded AFTER INSERT ON main.RootRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcileRootRemoved AFTER DELETE ON main.RootRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcileRootChanged AFTER UPDATE ON main.RootRecord
  WHEN OLD.id IS NOT NEW.id OR OLD.isFolder IS NOT NEW.isFolder
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcileGrantAdded AFTER INSERT ON local.LocalGrantRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcileGrantRemoved AFTER DELETE ON local.LocalGrantRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcileGrantChanged AFTER UPDATE ON local.LocalGrantRecord
  WHEN OLD.rootId IS NOT NEW.rootId OR OLD.bookmark IS NOT NEW.bookmark OR OLD.lastKnownPath IS NOT NEW.lastKnownPath
  BEGIN SELECT ostrel_reconcile_input_edited(NULL); END;
CREATE TEMP TRIGGER ReconcileStateAdded AFTER INSERT ON local.LocalStateRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NEW.pointerId); END;
CREATE TEMP TRIGGER ReconcileStateRemoved AFTER DELETE ON local.LocalStateRecord
  BEGIN SELECT ostrel_reconcile_input_edited(OLD.pointerId); END;
CREATE TEMP TRIGGER ReconcileStateChanged AFTER UPDATE ON local.LocalStateRecord
  WHEN OLD.pointerId IS NOT NEW.pointerId OR OLD.state IS NOT NEW.state OR OLD.observedHash IS NOT NEW.observedHash
    OR OLD.modifiedAt IS NOT NEW.modifiedAt OR OLD.size IS NOT NEW.size
  BEGIN SELECT ostrel_reconcile_input_edited(OLD.pointerId), ostrel_reconcile_input_edited(NEW.pointerId); END;
CREATE TEMP TRIGGER ReconcileRefAdded AFTER INSERT ON local.LocalPointerRefRecord
  BEGIN SELECT ostrel_reconcile_input_edited(NEW.pointerId); END;
CREATE TEMP TRIGGER ReconcileRefRemoved AFTER DELETE ON local.LocalPointerRefRecord
  BEGIN SELECT ostrel_reconcile_input_edited(OLD.pointerId); END;
CREATE TEMP TRIGGER ReconcileRefChanged AFTER UPDATE ON local.LocalPointerRefRecord
  WHEN OLD.pointerId IS NOT NEW.pointerId OR OLD.bookmark IS NOT NEW.bookmark OR OLD.lastKnownPath IS NOT NEW.lastKnownPath
  BEGIN SELECT ostrel_reconcile_input_edited(OLD.pointerId), ostrel_reconcile_input_edited(NEW.pointerId); END;
)sql";

bool isOneCase(std::string_view text)
{
    bool upper = std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::islower(c); });
    bool lower = std::none_of(text.begin(), text.end(), [](unsigned char c) { return std::isupper(c); });
    return upper || lower;
}

void noteInputEdit(sqlite3_context* context, int, sqlite3_value** arguments)
{
    auto& edits = *static_cast<ReconcileInputEdits*>(sqlite3_user_data(context));
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
    std::string_view spelled = text ? std::string_view(text, sqlite3_value_bytes(arguments[0])) : std::string_view();
    auto id = Uuid::fromString(spelled);
    // The patch looks pointers up in either case; an id spelled otherwise, or no id, is read whole.
    if (!id || !isOneCase(spelled)) {
        edits.everything = true;
        return;
    }
    try {
        edits.pointers.insert(*id);
    } catch (...) {
        edits.everything = true;
    }
}

std::int64_t pragmaOf(SqliteDatabase& database, const char* sql)
{
    auto statement = database.prepare(sql);
    return statement.step() ? statement.columnInt(0) : 0;
}

}

void LocalProjectStore::watchReconcileInputs()
{
    // Only the triggers call it: SQL in the library files cannot.
    int result = sqlite3_create_function_v2(m_database.handle(), "ostrel_reconcile_input_edited", 1,
        SQLITE_UTF8 | SQLITE_DIRECTONLY, &m_reconcileInputEdits, &noteInputEdit, nullptr, nullptr, nullptr);
    if (result != SQLITE_OK)
        throw SqliteError(SqliteErrorCode::sqlite, "Library: the reconcile input watch could not be set up", result);
    m_database.execute(kInputTriggers);
}

ReconcileInputEdits LocalProjectStore::takeReconcileInputEdits()
{
    // The triggers of queued writes note their edits on the writer thread.
    m_database.waitForQueuedWrites();
    auto edits = std::exchange(m_reconcileInputEdits, {});
    // Commits of other connections (another store over the same files, another process) fire
    // no trigger here; they show in this connection's data versions.
    std::optional<std::pair<std::int64_t, std::int64_t>> versions;
    try {
        versions = std::pair(pragmaOf(m_database, "PRAGMA main.data_version"),
            pragmaOf(m_database, "PRAGMA local.data_version"));
    } catch (...) {
    }
    if (!versions || versions != m_writerVersions || m_database.inTransaction())
        edits.everything = true;
    m_writerVersions = versions;
    return edits;
}

}
