#pragma once

#include <PlatformKit/Uuid.h>
#include <ProjectKit/TreeSnapshot.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// The library edits the missing-file flows need from the application model: taking documents
// out of the library with undo, and pointing a document at another file. Main thread only.
// FIXME: these belong on AppModel beside its other library edits with undo; this seam lets
// the flows and their tests use them until then.
class LibraryEdits {
public:
    virtual ~LibraryEdits() = default;
    // Takes the pointers out of every project, Recents and the notices (no file is touched) and
    // registers "Remove from Library" with `undo` (even when no node was removed). Store
    // failures skip the item. An empty set does nothing.
    virtual void removeFromLibrary(const std::set<Uuid>& pointers, UndoManager* undo) = 0;
    // Takes the pointers out of the project of that name only, with undo "Remove from Project".
    virtual void removePointers(const std::set<Uuid>& pointers, const std::string& projectName, UndoManager* undo) = 0;
    // The names of the projects that hold the pointer, in project order.
    virtual std::vector<std::string> projectNames(const Uuid& pointer) = 0;
    // Puts removed nodes back, the last removed first; no redo is registered.
    virtual void restoreRemoved(const std::vector<TreeSnapshot>& snapshots) = 0;
    // Points the document at `file` and reconciles it; a refusal leaves the library as it was
    // and gives the message to show.
    virtual std::optional<std::string> relink(const Uuid& pointer, const std::filesystem::path& file) = 0;
};

// The edits done directly on the model's store and mirrors.
class StoreLibraryEdits final : public LibraryEdits {
public:
    explicit StoreLibraryEdits(AppModel& model)
        : m_model(model)
    {
    }
    void removeFromLibrary(const std::set<Uuid>& pointers, UndoManager* undo) override;
    void removePointers(const std::set<Uuid>& pointers, const std::string& projectName, UndoManager* undo) override;
    std::vector<std::string> projectNames(const Uuid& pointer) override;
    void restoreRemoved(const std::vector<TreeSnapshot>& snapshots) override;
    std::optional<std::string> relink(const Uuid& pointer, const std::filesystem::path& file) override;

private:
    AppModel& m_model;
};

// Refreshes the model's notices and folder notice counts from its store (empty on failure).
void reloadNotices(AppModel& model);

}
