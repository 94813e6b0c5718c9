/*
 * Gathers text statistics, version count and file dates for an information panel, each filled in
 * separately as its background work ends. Opening clears the old values and starts all three; a
 * new revision while open repeats the text and version counts but not the dates. The shared
 * generation counter serves two ends: its lifetime tells callbacks whether the model still exists,
 * and its value tells a version count whether it belongs to the current opening.
 */
#include <DocumentView/DocumentInfoModel.h>

#include <FileAccessKit/Bookmarks.h>
#include <HistoryKit/HistoryRecorder.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>

namespace ostrel {

namespace {

Task<TextStatistics> statisticsOf(WorkerPool& pool, std::function<std::string()> text)
{
    // The text is produced on the worker too, and a missing text function counts as empty text.
    auto count = [text = std::move(text)] { return text ? TextStatistics(text()) : TextStatistics(std::string_view()); };
    co_return co_await onWorker(pool, std::move(count));
}

FileDates datesUnderScope(std::filesystem::path scope, std::filesystem::path url)
{
    try {
        return Bookmarks::withAccess(scope, [&] { return FileDates::read(url); });
    } catch (const std::exception&) {
        // Failure becomes empty dates, so the caller gets a value even for an unreadable file.
        return {};
    }
}

Task<FileDates> datesOf(WorkerPool& pool, std::filesystem::path scope, std::filesystem::path url)
{
    auto read = [scope = std::move(scope), url = std::move(url)] { return datesUnderScope(scope, url); };
    co_return co_await onWorker(pool, std::move(read));
}

}

DocumentInfoModel::DocumentInfoModel(Inputs inputs, HistoryRecorder* history, WorkerPool& pool)
    : m_inputs(std::move(inputs))
    , m_history(history)
    , m_pool(pool)
{
}

DocumentInfoModel::~DocumentInfoModel()
{
    close();
}

void DocumentInfoModel::open()
{
    // Closing first stops work of an earlier opening and moves the generation on before new work
    // records it.
    close();
    m_open = true;
    stats.set(std::nullopt);
    dates.set(std::nullopt);
    versionCount.set(std::nullopt);
    countText();
    countVersions();
    readDates();
}

void DocumentInfoModel::close()
{
    m_open = false;
    // Queued version counts are not stopped, only outdated: one queued at generation 4 finds 5 on
    // its return and is dropped.
    ++*m_generation;
    m_statistics.request_stop();
    m_dates.request_stop();
}

void DocumentInfoModel::setRevision(std::int64_t revision)
{
    if (revision == m_revision)
        return;
    // Remembered even while closed; nothing is lost, because opening counts afresh.
    m_revision = revision;
    if (!m_open)
        return;
    countText();
    countVersions();
}

void DocumentInfoModel::countText()
{
    m_statistics.request_stop();
    // The outer call happens here and returns the function that the worker will run.
    auto text = m_inputs.text ? m_inputs.text() : std::function<std::string()>();
    m_statistics = startDetached(statisticsOf(m_pool, std::move(text)),
        [this, alive = std::weak_ptr<std::uint64_t>(m_generation)](Outcome<TextStatistics> outcome) {
            if (alive.lock() && outcome.hasValue())
                stats.set(outcome.value());
        });
}

void DocumentInfoModel::countVersions()
{
    // Without history the count stays unset, which differs from a count of zero.
    if (!m_inputs.offersHistory || !m_history || !m_history->hasStore())
        return;
    // Queued behind the recorder's pending writes, so a version saved just now is counted.
    const Uuid pointer = m_inputs.location.pointerID;
    m_history->queuedCount([pointer](HistoryStore& store) { return store.versionCount(pointer); },
        [this, generation = *m_generation, alive = std::weak_ptr<std::uint64_t>(m_generation)](std::optional<std::int64_t> count) {
            auto current = alive.lock();
            if (!current || *current != generation)
                return;
            versionCount.set(count);
        });
}

void DocumentInfoModel::readDates()
{
    // A GitHub document has no local file to date, so its dates stay unset.
    if (isGitHub())
        return;
    m_dates.request_stop();
    m_dates = startDetached(datesOf(m_pool, m_inputs.location.scopeURL, m_inputs.location.url),
        [this, alive = std::weak_ptr<std::uint64_t>(m_generation)](Outcome<FileDates> outcome) {
            // Reading never fails: only a stop leaves no value, and then nothing is shown.
            if (alive.lock() && outcome.hasValue())
                dates.set(outcome.value());
        });
}

}
