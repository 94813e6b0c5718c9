#pragma once

#include <LibraryBrowser/ThumbnailCache.h>

#include <GitHubKit/RepoFile.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <unordered_map>

namespace ostrel {

class ProjectStore;

// Finds a listed document's file, draws its card picture on a worker and keeps the pictures in a
// byte-bounded cache, so a card shown again whose file has not changed costs one attribute read.
// Main thread only; the pool must outlive it.
class ThumbnailLoader {
public:
    explicit ThumbnailLoader(WorkerPool& pool, std::size_t budget = ThumbnailCache::defaultBudget);

    // The picture for `target`, whose file is `file` (none: no picture, the cache is not asked).
    // Never throws apart from Cancelled.
    Task<std::shared_ptr<const ThumbnailImage>> image(LibraryDocument::Target target, std::optional<std::filesystem::path> file);
    // The same picture filtered down on the pool to fit `width` by `height` pixels, for a card
    // that shows it that small; the cache keeps the whole picture.
    Task<std::shared_ptr<const ThumbnailImage>> fittedImage(
        LibraryDocument::Target target, std::optional<std::filesystem::path> file, int width, int height);

    // The file of a target as the library store finds it; none for GitHub documents and for
    // documents the store cannot locate.
    static Task<std::optional<std::filesystem::path>> locate(LibraryDocument::Target target,
        std::shared_ptr<const std::unordered_map<Uuid, RepoFile>> remoteFiles, std::shared_ptr<ProjectStore> store);

    ThumbnailCache& cache() { return m_cache; }

    // The process's two threads for drawing card pictures. Text layout keeps a font map and its
    // caches per thread, and each thread's malloc arena keeps what it once held: drawing on every
    // worker multiplies both. One thread alone drew a screen of cards half again as slowly.
    static WorkerPool& drawingPool();

private:
    WorkerPool& m_pool;
    ThumbnailCache m_cache;
};

}
