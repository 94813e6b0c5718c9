#pragma once

#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/LocateAllResult.h>

#include <PlatformKit/Task.h>
#include <PlatformKit/Uuid.h>
#include <ProjectKit/MissingSearch.h>

#include <memory>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// The operations behind "Moved and Missing": removing every missing document, finding them all
// in one search and relinking the sure matches. Missing means named by a notice of kind missing,
// whatever the pointer's state says. Main thread only; the search walks on the worker pool.
class MissingFiles {
public:
    MissingFiles(AppModel& model, LibraryEdits& edits)
        : m_model(model)
        , m_edits(edits)
    {
    }

    // The pointers of the missing notices, newest notice first, each once.
    std::vector<Uuid> missingPointerIDs() const;
    // Removes them from the library and dismisses every missing notice (also those without a
    // pointer); the one undo step is named "Remove All Missing". Nothing to remove: no-op.
    void removeAllMissing(UndoManager* undo);
    // Searches the store's search folders for every missing document that has a search target.
    // No folder: no walk, every target counts as not found. Stopping the awaiting task stops
    // the walk.
    Task<LocateAllResult> locateAll(std::shared_ptr<SearchProgressReport> report);
    // Relinks each entry (a refusal is logged "Relink failed: ..." and skipped), refreshes the
    // notices, projects, Recents and paths once and reconciles the relinked pointers. No undo.
    void relinkAll(const std::vector<LocateAllResult::Relink>& relinks);

private:
    AppModel& m_model;
    LibraryEdits& m_edits;
};

}
