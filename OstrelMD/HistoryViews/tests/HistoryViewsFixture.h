/*
 * Sets up the surroundings the history tests share: a temporary folder with a document, a virtual
 * clock, a store, a recorder and the access object over them. Tests write versions through save(),
 * run coroutines to their end with run(), and read the results back with versions(). Locale and
 * time zone are fixed, so that texts with dates come out alike on every machine. The fixture can
 * also be built without a store, and save() and versions() mustn't be used then.
 */
#pragma once

#include <HistoryViews/HistoryAccess.h>
#include <HistoryViews/VersionOperations.h>

#include <HistoryKit/HistoryRecorder.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::testing {

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream stream(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(stream), {});
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    // The stream is a temporary, closed at the end of the statement, so the text can be read back
    // straight away.
    std::ofstream(path, std::ios::binary) << text;
}

// Dates and times as an American English reader in UTC sees them.
inline void useEnglishUtc()
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // adoptDefault takes ownership of the zone. Both defaults hold for the whole process, not just
    // for one test.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
}

// The history access whose keep step can let "another program" write the file right after the
// restore has read it.
class InterferingHistoryAccess : public HistoryAccess {
public:
    using HistoryAccess::HistoryAccess;
    std::function<void()> afterKeep;

    Task<void> keep(Uuid pointerID, std::string data, std::filesystem::path url) const override
    {
        co_await HistoryAccess::keep(pointerID, std::move(data), std::move(url));
        if (afterKeep)
            afterKeep();
    }
};

// A real history store and recorder in a temporary folder, with one document file "Notes.md".
class HistoryFixture : public ::testing::Test {
protected:
    // Without a store the recorder and the access object get a null pointer, which is how the
    // tests reach the state with no history.
    explicit HistoryFixture(bool withStore = true)
        : store(withStore ? std::make_shared<HistoryStore>(folder / "history") : nullptr)
    {
        useEnglishUtc();
        writeText(file(), "");
        location.pointerID = pointer;
        location.url = file();
        location.displayName = "Notes.md";
        location.scopeURL = folder.path();
    }
    // Lets queued recordings finish while the store and folder still exist, waiting at most 60
    // seconds.
    ~HistoryFixture() override { recorder.flush(std::chrono::seconds(60)); }

    std::filesystem::path file() const { return folder / "Notes.md"; }

    template<class T>
    Outcome<T> run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        // The callback writes to a local variable, which is sound only because the main loop runs
        // here until the outcome is in.
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
        return std::move(*outcome);
    }

    // Saves `text` to the file and records it as a saved version a minute after the last.
    FileVersion save(const std::string& text)
    {
        writeText(file(), text);
        // Moving the clock gives each version its own date: three saves lie one minute apart, in
        // the order they were made.
        clock.advance(std::chrono::minutes(1));
        auto version = store->record(text, pointer, VersionSource::saved, "Notes.md", file().string(), clock.date());
        EXPECT_TRUE(version.has_value());
        return *version;
    }
    std::vector<FileVersion> versions()
    {
        // Recordings still in the queue would be missing from the list, so they are flushed first.
        recorder.flush(std::chrono::seconds(60));
        return store->versions(pointer);
    }

    // The order of these members matters. The store is made inside folder, and the recorder and
    // access object take the store, pool and clock declared above them; destruction runs the other
    // way round.
    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 2 };
    std::shared_ptr<HistoryStore> store;
    HistoryRecorder recorder { store, clock };
    InterferingHistoryAccess access { recorder, store, pool, clock };
    Uuid pointer = Uuid::random();
    FileLocation location;
    Settings settings { clock, folder / "settings.ini" };
};

}
