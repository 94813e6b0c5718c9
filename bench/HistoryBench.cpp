/*
 * Times a version-history store as it records a 16 MiB document, prunes 100,000 records and adds
 * up the space it uses, with sha256sum and zstd as the yardstick for recording. The recording
 * benchmarks go through the store alone. The pruning and space benchmarks first let buildHistory
 * write rows and blob files directly, and then open a store on that folder. Each store lives in a
 * temporary folder that has to outlive it, so the folder is declared first or released last.
 * Texts, blob sizes and hashes come from fixed seeds, while the ids are random.
 */
#include <HistoryKit/HistoryStore.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include "BenchCommand.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <spawn.h>
#include <sys/wait.h>

using namespace ostrel;
using ostrel::bench::runCommand;

namespace {

constexpr size_t documentSize = 16 * 1024 * 1024;

// Markdown-like text: words, punctuation and headings, so it compresses as documents do.
std::string sampleDocument(size_t size, std::uint64_t seed)
{
    static const char* words[] = { "the", "history", "keeps", "every", "version", "of", "a", "document", "markdown",
        "file", "with", "its", "reason", "and", "date", "**bold**", "`code`", "[link](notes.md)", "tables", "lists" };
    std::mt19937_64 random(seed);
    std::string text;
    // The last round can run past the size by a heading (at most 17 characters), the longest word
    // (16) and ".\n", 35 in all. The 64 spare bytes cover that without a second allocation, and
    // the resize below cuts the text to the exact length.
    text.reserve(size + 64);
    while (text.size() < size) {
        if (random() % 40 == 0)
            text += "\n## Section " + std::to_string(random() % 1000) + "\n\n";
        text += words[random() % std::size(words)];
        text += random() % 12 == 0 ? ".\n" : " ";
    }
    text.resize(size);
    return text;
}


}

// Hash, compress and write a new 16 MiB version (the content differs every time).
static void BM_RecordNewDocument16MiB(benchmark::State& state)
{
    testing::TemporaryFolder temporary;
    HistoryStore store(temporary.path() / "History");
    auto document = sampleDocument(documentSize, 1);
    auto pointer = Uuid::random();
    std::uint64_t counter = 0;
    for (auto _ : state) {
        auto stamp = std::to_string(counter++);
        // The counter overwrites as many characters as it has digits, so the length stays at 16
        // MiB: stamp 10 replaces the first two.
        document.replace(0, stamp.size(), stamp);
        benchmark::DoNotOptimize(store.record(document, pointer, VersionSource::saved, "Big.md", "/Big.md", Date()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentSize));
}
BENCHMARK(BM_RecordNewDocument16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference: `sha256sum FILE` and `zstd -3 -c FILE` of the same document.
static void BM_Sha256sumPlusZstd3Tools16MiB(benchmark::State& state)
{
    testing::TemporaryFolder temporary;
    auto path = temporary.write("Big.md", sampleDocument(documentSize, 1));
    for (auto _ : state) {
        // The tools run one after the other, so the time is their sum, including the start of two
        // processes and reading the file twice.
        if (runCommand({ "sha256sum", path.string() }) != 0 || runCommand({ "zstd", "-3", "-q", "-c", path.string() }) != 0) {
            state.SkipWithError("sha256sum or zstd could not run");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentSize));
}
// The work happens in child processes, so only wall-clock time shows it.
BENCHMARK(BM_Sha256sumPlusZstd3Tools16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Re-recording unchanged content: one hash and one single-row query, nothing written.
static void BM_RecordUnchangedDocument16MiB(benchmark::State& state)
{
    testing::TemporaryFolder temporary;
    HistoryStore store(temporary.path() / "History");
    auto document = sampleDocument(documentSize, 1);
    auto pointer = Uuid::random();
    // The first version is recorded before the loop, so that even the first timed call finds its
    // content already there under the same pointer.
    store.record(document, pointer, VersionSource::saved, "Big.md", "/Big.md", Date());
    for (auto _ : state)
        benchmark::DoNotOptimize(store.record(document, pointer, VersionSource::saved, "Big.md", "/Big.md", Date()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * documentSize));
}
BENCHMARK(BM_RecordUnchangedDocument16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// Makes 64 hex digits, the length of a SHA-256, from four rounds of 16. The same index gives the
// same text, which lets the rows name the blob files without keeping a list. The + 1 matters for
// index 0: a state of zero would stay zero through every shift and multiplication.
std::string fakeHash(std::uint64_t index)
{
    std::string hash;
    std::uint64_t state = index * 0x9E3779B97F4A7C15ull + 1;
    char buffer[17];
    for (int part = 0; part < 4; ++part) {
        state ^= state >> 30;
        state *= 0xBF58476D1CE4E5B9ull;
        state ^= state >> 27;
        state *= 0x94D049BB133111EBull;
        state ^= state >> 31;
        // Padding with zeros keeps each part at 16 digits; the 17th byte of the buffer holds the
        // terminator.
        snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(state));
        hash += buffer;
    }
    return hash;
}

// A history of `recordCount` versions of 500 documents over two years, sharing `blobCount`
// blobs of 4 to 60 KB, written straight into the store's files.
void buildHistory(const std::filesystem::path& folder, int recordCount, int blobCount)
{
    { HistoryStore create(folder); }
    std::mt19937_64 random(7);
    for (int index = 0; index < blobCount; ++index) {
        auto hash = fakeHash(static_cast<std::uint64_t>(index));
        // Blobs are spread over subfolders named after the first two digits of the hash. The
        // content is 4,000 to 59,999 filler bytes, not a zstd frame, so the files have a realistic
        // size but cannot be unpacked. 20,000 of them take about 640 MB.
        auto blob = folder / "Blobs" / hash.substr(0, 2) / (hash + ".zst");
        std::filesystem::create_directories(blob.parent_path());
        std::ofstream(blob, std::ios::binary) << std::string(4000 + random() % 56000, 'b');
    }
    sqlite3* database = nullptr;
    // The VersionRecord table needed by the INSERT comes from the store that was opened and closed
    // at the top of this function.
    sqlite3_open((folder / "History.store").c_str(), &database);
    // One transaction for all rows; otherwise SQLite would commit after each insert, far too slow
    // for 100,000.
    sqlite3_exec(database, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(database,
        "INSERT INTO VersionRecord (id, pointerId, sequence, date, contentHash, size, source, fileName, path)"
        " VALUES (?1, ?2, ?3, ?4, ?5, 1000, 'saved', 'Doc.md', '/Doc.md')",
        -1, &insert, nullptr);
    std::vector<Uuid> pointers;
    // One counter per document, raised before it is bound, so each document's versions are
    // numbered from 1 without gaps.
    std::vector<std::int64_t> sequences(500, 0);
    for (int index = 0; index < 500; ++index)
        pointers.push_back(Uuid::random());
    const std::int64_t start = 1700000000;
    for (int index = 0; index < recordCount; ++index) {
        auto document = static_cast<size_t>(random() % pointers.size());
        auto id = Uuid::random().toString();
        auto pointer = pointers[document].toString();
        // The first blobCount rows take one blob each, in order, so no blob is left without a
        // record as long as there are at least as many records. With 100,000 over 20,000, the
        // other 80,000 rows pick a blob at random and share it.
        auto hash = fakeHash(index < blobCount ? static_cast<std::uint64_t>(index) : random() % blobCount);
        // The division comes first and drops the remainder: 63,072,000 s / 100,000 gives steps of
        // 630 s. The last record then lies about 20 hours before the end of the two years. Dates
        // are stored in nanoseconds, and the values near 1.8 × 10^18 still fit in 64 bits.
        std::int64_t date = (start + static_cast<std::int64_t>(index) * (2 * 365 * 86400 / recordCount)) * 1000000000;
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, pointer.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, ++sequences[document]);
        sqlite3_bind_int64(insert, 4, date);
        sqlite3_bind_text(insert, 5, hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    // The statement has to go before the connection, as sqlite3_close refuses to close while one
    // is still open.
    sqlite3_finalize(insert);
    sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(database);
}

// The calendar takes ownership of the time zone, so nothing here deletes it. Berlin changes its
// clocks twice a year, so the two years contain days of 23 and 25 hours.
std::unique_ptr<icu::Calendar> berlinCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::Calendar>(icu::Calendar::createInstance(
        icu::TimeZone::createTimeZone("Europe/Berlin"), icu::Locale("de_DE"), status));
}

}

// Pruning 100,000 records over 20,000 blobs when everything fits: fetch, sizes, plan.
static void BM_PruneWithinBudget100kRecords(benchmark::State& state)
{
    testing::TemporaryFolder temporary;
    buildHistory(temporary.path() / "History", 100000, 20000);
    HistoryStore store(temporary.path() / "History");
    auto calendar = berlinCalendar();
    // This is the end of the span that buildHistory fills, so all its records lie in the past. The
    // two places must use the same start and length.
    Date now(std::chrono::seconds(1700000000 + 2 * 365 * 86400));
    for (auto _ : state)
        benchmark::DoNotOptimize(store.prune(HistoryKeep::forever, HistoryStore::defaultBudget * 10, now, *calendar));
}
BENCHMARK(BM_PruneWithinBudget100kRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

// Pruning 100,000 records over 20,000 blobs by age and then day and week thinning to a budget
// of a quarter of the space, deleting rows and blob files.
static void BM_PruneThinning100kRecords(benchmark::State& state)
{
    auto calendar = berlinCalendar();
    Date now(std::chrono::seconds(1700000000 + 2 * 365 * 86400));
    // Pruning deletes what it measures, so each iteration builds a history of its own while the
    // clock is paused.
    for (auto _ : state) {
        state.PauseTiming();
        auto temporary = std::make_unique<testing::TemporaryFolder>();
        buildHistory(temporary->path() / "History", 100000, 20000);
        auto store = std::make_unique<HistoryStore>(temporary->path() / "History");
        // The budget follows from the space really used, so it stays a quarter even if the blob
        // sizes change.
        auto budget = store->spaceUsed() / 4;
        state.ResumeTiming();
        auto result = store->prune(HistoryKeep::year, budget, now, *calendar);
        state.PauseTiming();
        state.counters["removed"] = static_cast<double>(result.removed);
        // The store closes its files before the folder beneath it is deleted.
        store.reset();
        temporary.reset();
        state.ResumeTiming();
    }
}
// The count is fixed at three because the library would otherwise choose it from the timed part
// alone and rebuild the slow, untimed history many times.
BENCHMARK(BM_PruneThinning100kRecords)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

static void BM_SpaceUsed20kBlobs(benchmark::State& state)
{
    testing::TemporaryFolder temporary;
    // With as many records as blobs, each blob belongs to exactly one record.
    buildHistory(temporary.path() / "History", 20000, 20000);
    HistoryStore store(temporary.path() / "History");
    for (auto _ : state)
        benchmark::DoNotOptimize(store.spaceUsed());
}
BENCHMARK(BM_SpaceUsed20kBlobs)->Unit(benchmark::kMillisecond)->UseRealTime();
