#pragma once

#include <PlatformKit/Uuid.h>
#include <ProjectKit/PointerState.h>
#include <ProjectKit/ProjectStore.h>
#include <ProjectKit/TreeNode.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

namespace ostrel {

// Opens the library store and reads what start-up reads whole (every pointer's state and path,
// and every level of the project trees, which the first window's list walks) on a thread of
// its own, so that the application can begin it before the toolkit
// starts and the model finds the reads done when it is made (AppModel::Injected::prefetched).
//
//     auto prefetch = std::make_shared<LibraryPrefetch>([] { return AppModel::makeLibraryStore(); });
//     ... start the toolkit ...
//     AppModel model(services, { .prefetched = prefetch });
//
// The thread touches the store only until it ends; every take waits for it first, so the store
// is the main thread's alone from then on. The destructor waits for the thread as well.
class LibraryPrefetch {
public:
    using StoreFactory = std::function<std::shared_ptr<ProjectStore>()>;
    // One level of a project tree: the children of `parent` (none: the top level) in `project`.
    struct TreeLevel {
        std::optional<Uuid> parent;
        Uuid project;
        std::vector<TreeNode> nodes;
    };

    explicit LibraryPrefetch(StoreFactory makeStore);
    ~LibraryPrefetch();
    LibraryPrefetch(const LibraryPrefetch&) = delete;
    LibraryPrefetch& operator=(const LibraryPrefetch&) = delete;

    // The store the factory made (taken once; none afterwards); the factory's failure is
    // rethrown, and a factory that made none gives none.
    std::shared_ptr<ProjectStore> takeStore();
    // What the thread read of that store; none when the read failed or no store was made.
    std::optional<std::unordered_map<Uuid, PointerState>> takeStates();
    std::optional<ProjectStore::PointerTable> takePaths();
    // Every level of every project's tree, groups within groups; none when a read failed.
    std::optional<std::vector<TreeLevel>> takeTrees();

private:
    void wait();
    void readLevel(const std::optional<Uuid>& parent, const Uuid& project, int depth);

    std::shared_ptr<ProjectStore> m_store;
    std::exception_ptr m_failure;
    std::optional<std::unordered_map<Uuid, PointerState>> m_states;
    std::optional<ProjectStore::PointerTable> m_paths;
    std::optional<std::vector<TreeLevel>> m_trees;
    std::thread m_thread;
};

}
