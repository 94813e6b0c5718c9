#include <AppModel/LibraryPrefetch.h>

#include <ProjectKit/LocalProjectStore.h>

#include <utility>

namespace ostrel {

namespace {

// A cycle in a damaged store must not recurse for ever.
constexpr int kDeepestLevel = 256;

}

LibraryPrefetch::LibraryPrefetch(StoreFactory makeStore)
{
    // Everything the thread writes is read only after it has been joined.
    m_thread = std::thread([this, makeStore = std::move(makeStore)] {
        try {
            m_store = makeStore();
        } catch (...) {
            m_failure = std::current_exception();
            return;
        }
        if (!m_store)
            return;
        // The paths, the largest read, go beside the rest on a connection of their own.
        std::thread paths;
        if (auto* local = dynamic_cast<LocalProjectStore*>(m_store.get())) {
            try {
                paths = std::thread([this, connection = local->openBackgroundConnection()]() mutable {
                    try {
                        m_paths = LocalProjectStore::readPaths(connection);
                    } catch (const std::exception&) {
                        m_paths.reset();
                    }
                });
            } catch (const std::exception&) {
                // No second connection: the paths are read after the rest.
            }
        }
        // What fails here the model reads itself, and takes its empty values when that fails too.
        try {
            m_states = m_store->states();
        } catch (const std::exception&) {
            m_states.reset();
        }
        try {
            m_trees.emplace();
            for (const auto& project : m_store->projects())
                readLevel(std::nullopt, project.id, 0);
        } catch (const std::exception&) {
            m_trees.reset();
        }
        if (paths.joinable()) {
            paths.join();
            return;
        }
        try {
            m_paths = m_store->paths();
        } catch (const std::exception&) {
            m_paths.reset();
        }
    });
}

void LibraryPrefetch::readLevel(const std::optional<Uuid>& parent, const Uuid& project, int depth)
{
    if (depth > kDeepestLevel)
        return;
    auto nodes = m_store->children(parent, project);
    std::vector<Uuid> groups;
    for (const auto& node : nodes) {
        if (node.kind == TreeNode::Kind::group)
            groups.push_back(node.id);
    }
    m_trees->push_back(TreeLevel { parent, project, std::move(nodes) });
    for (const auto& group : groups)
        readLevel(group, project, depth + 1);
}

LibraryPrefetch::~LibraryPrefetch()
{
    wait();
}

void LibraryPrefetch::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

std::shared_ptr<ProjectStore> LibraryPrefetch::takeStore()
{
    wait();
    if (auto failure = std::exchange(m_failure, nullptr))
        std::rethrow_exception(failure);
    return std::exchange(m_store, nullptr);
}

std::optional<std::unordered_map<Uuid, PointerState>> LibraryPrefetch::takeStates()
{
    wait();
    return std::exchange(m_states, std::nullopt);
}

std::optional<ProjectStore::PointerTable> LibraryPrefetch::takePaths()
{
    wait();
    return std::exchange(m_paths, std::nullopt);
}

std::optional<std::vector<LibraryPrefetch::TreeLevel>> LibraryPrefetch::takeTrees()
{
    wait();
    return std::exchange(m_trees, std::nullopt);
}

}
