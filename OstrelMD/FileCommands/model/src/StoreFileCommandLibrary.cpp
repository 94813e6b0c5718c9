/*
 * Connects the file commands to the project store, the history recorder and a set of callbacks.
 * Questions about grants, pointers and places go straight to the store, kept and converted
 * versions go to the recorder, and refreshes and rescans go out through the hooks. Most methods
 * only pass their call on; the ones that do more swallow a failure, wait for a completion or skip
 * an unset hook.
 */
#include <FileCommands/StoreFileCommandLibrary.h>

#include <HistoryKit/HistoryRecorder.h>
#include <PlatformKit/CallbackAwaiter.h>
#include <ProjectKit/ProjectStore.h>

namespace ostrel {

namespace fs = std::filesystem;

// A hook may be left empty, as each one is tested before it is called.
StoreFileCommandLibrary::StoreFileCommandLibrary(ProjectStore& store, HistoryRecorder& history, Clock& clock, Hooks hooks)
    : m_store(store)
    , m_history(history)
    , m_clock(clock)
    , m_hooks(std::move(hooks))
{
}

// A store that throws gives an empty list, not the part read so far, so callers see either every
// grant or none.
std::vector<std::string> StoreFileCommandLibrary::grantedFolderPaths()
{
    std::vector<std::string> paths;
    try {
        for (const auto& grant : m_store.folderGrants())
            paths.push_back(grant.path);
    } catch (...) {
        return {};
    }
    return paths;
}

Task<FileLocation> StoreFileCommandLibrary::resolvedLocation(Uuid pointer)
{
    return m_store.resolvedLocation(pointer);
}

// An empty result means that no grant covers the path; the folder commands turn it into a
// no-access failure.
std::optional<fs::path> StoreFileCommandLibrary::grantURL(const fs::path& url)
{
    return m_store.grantURLCovering(url);
}

void StoreFileCommandLibrary::addRoot(const fs::path& folder)
{
    m_store.addRoot(folder);
}

Uuid StoreFileCommandLibrary::pointerID(const fs::path& url)
{
    return m_store.pointerID(url);
}

void StoreFileCommandLibrary::relink(const Uuid& pointer, const fs::path& url)
{
    m_store.relink(pointer, url);
}

void StoreFileCommandLibrary::rememberPlace(const Uuid& pointer, const fs::path& url)
{
    m_store.rememberPlace(pointer, url);
}

void StoreFileCommandLibrary::forgetSeenFiles(const fs::path& under)
{
    m_store.forgetSeenFiles(under);
}

// Returns the new path of each affected pointer. The caller still has to relink them, as
// moveFolderOnDisk does.
std::unordered_map<Uuid, fs::path> StoreFileCommandLibrary::relocateFolder(const fs::path& from, const fs::path& to)
{
    return m_store.relocateFolder(from, to);
}

// The arguments come by value because the coroutine outlives the call and must own them while it
// is suspended.
Task<void> StoreFileCommandLibrary::keep(Uuid pointer, std::string data, fs::path url)
{
    // The recorder's completion comes on the main loop once the version is stored. A named awaiter:
    // this compiler spoils the captures of a lambda made inside a co_await.
    CallbackAwaiter waiting([&history = m_history, pointer, data = std::move(data), url = std::move(url)](std::function<void()> resume) mutable {
        // Handing over resume lets the recorder wake this coroutine; until it is called, the
        // awaiting command stays suspended.
        history.keep(pointer, std::move(data), url, std::move(resume));
    });
    co_await std::move(waiting);
}

void StoreFileCommandLibrary::finishAllSessions()
{
    m_history.finishAllSessions();
}

// Only queues the version and does not wait for it, unlike keep. The date is read from the clock
// at the time of this call.
void StoreFileCommandLibrary::recordConverted(const Uuid& pointer, std::string text, const fs::path& url, std::string note)
{
    m_history.enqueue(HistoryRecorder::recordingJob(std::move(text), pointer, VersionSource::converted,
        url.filename().string(), url.string(), m_clock.date(), std::move(note)));
}

// Calling an empty std::function throws, so an unset hook is passed over. The two methods below do
// the same.
void StoreFileCommandLibrary::refreshAfterFileCommand(std::optional<std::set<Uuid>> pointers)
{
    if (m_hooks.refresh)
        m_hooks.refresh(std::move(pointers));
}

void StoreFileCommandLibrary::rescanFolders()
{
    if (m_hooks.rescanFolders)
        m_hooks.rescanFolders();
}

void StoreFileCommandLibrary::restartFolderWatchers()
{
    if (m_hooks.restartFolderWatchers)
        m_hooks.restartFolderWatchers();
}

}
