/*
 * Supplies thumbnails to coroutines, drawing them on a worker pool and keeping them in m_cache.
 * locate() finds the file behind a target, image() returns its full picture, and fittedImage()
 * shrinks that picture. Only the full picture is cached, so asking for another size of an
 * unchanged file can reuse it.
 */
#include <LibraryBrowser/ThumbnailLoader.h>

#include <LibraryBrowser/ThumbnailDrawer.h>

// ProjectStore.h uses std::span without including it.
#include <span>

#include <ProjectKit/ProjectStore.h>

#include <exception>

namespace ostrel {

ThumbnailLoader::ThumbnailLoader(WorkerPool& pool, std::size_t budget)
    : m_pool(pool)
    , m_cache(budget)
{
}

WorkerPool& ThumbnailLoader::drawingPool()
{
    // Never destroyed, like the shared pool: a drawing may still run while statics are torn down.
    static auto* pool = new WorkerPool(2);
    return *pool;
}

Task<std::shared_ptr<const ThumbnailImage>> ThumbnailLoader::image(LibraryDocument::Target target, std::optional<std::filesystem::path> file)
{
    if (!file)
        co_return nullptr;
    // A cached entry is not returned at once: its time goes to draw(), which compares it with the
    // file's time on the worker.
    std::optional<FileTime> known;
    if (auto entry = m_cache.find(target))
        known = entry->modified;
    ThumbnailDrawer::Outcome outcome = co_await onWorker(
        m_pool, [](std::filesystem::path file, std::optional<FileTime> known) { return ThumbnailDrawer::draw(file, known); }, *file, known);
    if (auto* drawn = std::get_if<ThumbnailDrawer::Drawn>(&outcome)) {
        m_cache.store(target, { drawn->modified, drawn->image });
        co_return drawn->image;
    }
    if (std::holds_alternative<ThumbnailDrawer::Unchanged>(outcome)) {
        // Dropped from the cache while the file was checked: draw it again.
        if (auto entry = m_cache.find(target))
            co_return entry->image;
        // No known time is passed, so draw() can't answer Unchanged a second time.
        ThumbnailDrawer::Outcome again = co_await onWorker(
            m_pool, [](std::filesystem::path file) { return ThumbnailDrawer::draw(file, std::nullopt); }, *file);
        if (auto* drawn = std::get_if<ThumbnailDrawer::Drawn>(&again)) {
            m_cache.store(target, { drawn->modified, drawn->image });
            co_return drawn->image;
        }
    }
    // A failed drawing gives null and leaves an older cache entry in place.
    co_return nullptr;
}

Task<std::shared_ptr<const ThumbnailImage>> ThumbnailLoader::fittedImage(
    LibraryDocument::Target target, std::optional<std::filesystem::path> file, int width, int height)
{
    std::shared_ptr<const ThumbnailImage> picture = co_await image(std::move(target), std::move(file));
    if (!picture)
        co_return nullptr;
    std::shared_ptr<const ThumbnailImage> fitted = co_await onWorker(
        m_pool, [](std::shared_ptr<const ThumbnailImage> picture, int width, int height) { return ThumbnailDrawer::fitted(std::move(picture), width, height); },
        picture, width, height);
    // If shrinking fails, the full picture serves instead.
    co_return fitted ? fitted : picture;
}

Task<std::optional<std::filesystem::path>> ThumbnailLoader::locate(LibraryDocument::Target target,
    std::shared_ptr<const std::unordered_map<Uuid, RepoFile>> remoteFiles, std::shared_ptr<ProjectStore> store)
{
    // A pointer listed among the remote files has no local file, so the store is not asked.
    if (target.kind == LibraryDocument::Target::Kind::pointer && remoteFiles && remoteFiles->contains(target.id))
        co_return std::nullopt;
    std::optional<FileLocation> location;
    try {
        location = co_await store->resolvedLocation(target.id);
    } catch (const Cancelled&) {
        // Passed on, so that a cancelled task does not look like a target without a file.
        throw;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (location->remote)
        co_return std::nullopt;
    // For a folder file the store gives the folder, and the target's own path is joined to it.
    if (target.kind == LibraryDocument::Target::Kind::folderFile)
        co_return location->url / target.path;
    co_return location->url;
}

}
