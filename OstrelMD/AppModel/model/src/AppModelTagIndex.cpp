/*
 * Collects the documents whose tags are to be indexed and hands them to the backlink index.
 * indexTags replaces the pending task with one that sleeps, checks that the model is still there,
 * gathers the list with indexedDocuments and awaits the index's update. That update calls back
 * into pointerID to learn which pointer a document's tags belong to. The pending task and the path
 * lookup both live in the object indexWork returns.
 */
#include <AppModel/AppModel.h>

#include "AppModelIndexWork.h"

#include <PlatformKit/FileDisplayText.h>

#include <algorithm>
#include <filesystem>

namespace ostrel {

BacklinkIndex& AppModel::backlinkIndex()
{
    return indexWork().index;
}

void AppModel::indexTags(Duration after)
{
    // Stopping the earlier task first means a burst of calls restarts the delay instead of queuing
    // a pass for each call.
    auto& work = indexWork();
    work.tagIndexing.request_stop();
    work.tagIndexing = startDetached(indexTagsAfter(after, m_alive));
}

void AppModel::documentsAdded()
{
    indexTags(Duration::zero());
}

Task<void> AppModel::indexTagsAfter(Duration delay, std::weak_ptr<bool> alive)
{
    try {
        co_await sleepFor(m_services.clock, delay);
    } catch (const Cancelled&) {
        co_return;
    }
    auto stop = co_await currentStopToken();
    // The model may have gone during the sleep, so `alive` is tested before the members below are
    // used.
    if (stop.stop_requested() || !alive.lock())
        co_return;
    // The index lives in the model: it ends this task's waits with nothing when the model goes.
    (void)co_await indexWork().index.update(indexedDocuments(), *this);
}

std::vector<LibraryDocument> AppModel::indexedDocuments()
{
    std::set<Uuid> folders;
    try {
        auto watched = m_store->watchedFolderPointers();
        folders.insert(watched.begin(), watched.end());
    } catch (const std::exception&) {
        // Without the list, folders are offered as documents and read as nothing.
    }

    std::vector<LibraryDocument> documents;
    std::set<std::string> listed;
    // The first target to claim a path keeps it. Pointers are added before folder files, so a file
    // that has both is offered once, as a pointer.
    auto add = [&](LibraryDocument::Target target, const std::string& path) {
        if (!listed.insert(path).second)
            return;
        LibraryDocument document;
        document.target = std::move(target);
        document.name = fileDisplayText(std::filesystem::path(path).filename().string());
        document.path = path;
        documents.push_back(std::move(document));
    };

    std::vector<std::pair<std::string, Uuid>> pointers;
    for (const auto& [pointer, path] : paths.get()) {
        if (!folders.contains(pointer) && !remoteFiles.get().contains(pointer))
            pointers.emplace_back(path, pointer);
    }
    // Sorted by path, then by pointer, so of two pointers on one path the lower id is the one
    // `add` keeps.
    std::sort(pointers.begin(), pointers.end());
    for (const auto& [path, pointer] : pointers)
        add(LibraryDocument::Target::pointer(pointer), path);

    for (const auto& folder : folders) {
        auto folderPath = paths.get().find(folder);
        auto listing = listings.get().find(folder);
        // A folder needs both a known path and a listing; until its first scan has stored one, it
        // adds nothing.
        if (folderPath == paths.get().end() || listing == listings.get().end())
            continue;
        for (const auto& relative : listing->second)
            add(LibraryDocument::Target::folderFile(folder, relative), (std::filesystem::path(folderPath->second) / relative).string());
    }
    return documents;
}

std::optional<Uuid> AppModel::pointerID(const LibraryDocument& document)
{
    if (document.target.kind == LibraryDocument::Target::Kind::pointer)
        return document.target.id;
    if (!document.path)
        return std::nullopt;
    auto& cache = indexWork().pointersByPath;
    // The lookup is rebuilt when foldersRevision differs from the one it was built at, so changed
    // paths show here once that number moves.
    if (!cache || cache->first != foldersRevision) {
        std::unordered_map<std::string, Uuid> byPath;
        for (const auto& [pointer, path] : paths.get())
            byPath.emplace(path, pointer);
        cache.emplace(foldersRevision, std::move(byPath));
    }
    auto found = cache->second.find(*document.path);
    if (found == cache->second.end())
        return std::nullopt;
    return found->second;
}

}
