#include <ProjectKit/LocalProjectStore.h>

#include "LibraryTablesPrivate.h"

#include <ProjectKit/PathRules.h>

namespace ostrel {

using namespace library;

namespace {

struct Stranded {
    Uuid pointer;
    Bytes bookmark;
    std::string path;
};

}

// Earlier versions committed the two stores one after the other, Portable.store first, so a
// crash could keep a requirement in Portable.store only: a root deleted there whose grant stayed,
// a root or a pointer's new root made there without its grant. What this device still knows is
// put back together; a root without a grant and without any trace here may well be another
// device's, and is left as it is.
void LocalProjectStore::repairCrossStoreDamage()
{
    // A grant of a root that no longer exists covers a folder with a root nobody can find.
    m_database.execute("DELETE FROM local.LocalGrantRecord WHERE rootId NOT IN (SELECT id FROM main.RootRecord)");

    // A document of this device whose root has no grant here, but whose own bookmark says
    // where it is: it is reached through that bookmark again, like a relinked document. This runs
    // at every start, so the roots in use are found by stepping through the pointers' root index
    // (a seek per root, not a read of every pointer) and only the pointers of stranded roots are read.
    auto stranded = fetchAll(m_database, R"sql(
WITH RECURSIVE used(rootId) AS (
  SELECT (SELECT min(rootId) FROM main.PointerRecord)
  UNION ALL
  SELECT (SELECT min(rootId) FROM main.PointerRecord WHERE rootId > used.rootId) FROM used WHERE used.rootId IS NOT NULL
),
strandedRoot AS MATERIALIZED (
  SELECT rootId FROM used
  WHERE rootId IS NOT NULL
    AND NOT EXISTS (SELECT 1 FROM local.LocalGrantRecord g WHERE g.rootId = used.rootId)
    AND NOT EXISTS (SELECT 1 FROM main.RootRecord r WHERE r.id = used.rootId AND r.kind <> 'deviceLocal')
)
SELECT p.id, f.bookmark, f.lastKnownPath
  FROM strandedRoot s
  JOIN main.PointerRecord p ON p.rootId = s.rootId
  JOIN local.LocalPointerRefRecord f ON f.pointerId = p.id
  WHERE p.remoteOwner IS NULL
  ORDER BY p.rowid
)sql",
        [](const SqliteStatement& s) { return Stranded { columnUuid(s, 0), s.columnBlob(1), s.columnText(2) }; });
    for (const auto& document : stranded) {
        auto record = pointer(document.pointer);
        if (!record)
            continue;
        if (auto covering = coveringGrant(document.path)) {
            record->rootId = covering->first;
            record->relativePath = covering->second;
        } else {
            RootRecord newRoot { Uuid::random(), std::string(kRootKindDeviceLocal), lastPathComponent(document.path),
                std::nullopt, false };
            save(m_database, newRoot);
            save(m_database, LocalGrantRecord { newRoot.id, document.bookmark, document.path, fileIdentity(document.path) });
            record->rootId = newRoot.id;
            record->relativePath.clear();
        }
        save(m_database, *record);
    }
}

}
