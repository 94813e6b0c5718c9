/*
 * Exercises HistoryStore against real folders: a SQLite database, History.store, holds the version
 * records, and a Blobs folder holds each distinct content once as a file named by its SHA-256. The
 * HistoryStoreTest fixture gives each test a fresh store and afterwards compares the store with
 * what is on disk, so a test that damages files has to put them right before it ends. The
 * HistoryStoreOpen tests manage their own folders, because they look at what opening a store
 * refuses, accepts or tidies up. Several tests edit files or rows directly to set up damage or
 * leftovers.
 */
#include "HistoryTestSupport.h"

#include <HistoryKit/HistoryError.h>
#include <HistoryKit/HistoryStore.h>

#include <PlatformKit/Logger.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <fstream>

namespace ostrel {
namespace {

using testing::historyProblems;
using testing::sha256Hex;

// A fixed instant in whole seconds, so that comparing dates read back from the database depends
// neither on the clock nor on finer precision.
const Date someDate = Date(std::chrono::seconds(1765000000));

class HistoryStoreTest : public ::testing::Test {
protected:
    // Runs after each fixture test, including one that stopped at a failed assertion. The store
    // pointer must still be set here, and spaceUsed has to equal the bytes found in Blobs.
    void TearDown() override
    {
        if (std::filesystem::exists(folder() / "History.store")) {
            EXPECT_EQ(historyProblems(folder()), std::vector<std::string>());
            EXPECT_EQ(store->spaceUsed(), testing::sizeOfFiles(folder() / "Blobs"));
        }
    }

    std::filesystem::path folder() const { return temporary.path() / "History"; }
    // Mirrors the layout on disk: the first two characters of the hash name a folder, so a hash
    // that starts with e3b0 is found under Blobs/e3.
    std::filesystem::path blobOf(const std::string& hash) const
    {
        return folder() / "Blobs" / hash.substr(0, 2) / (hash + ".zst");
    }

    // Supplies a file name and path for tests that do not care about them. The result is empty
    // when the content equals the latest version of the pointer, so dereference it only for
    // content that is new there.
    std::optional<FileVersion> record(std::string_view content, const Uuid& pointer,
        VersionSource source = VersionSource::saved, Date date = someDate)
    {
        return store->record(content, pointer, source, "Notes.md", "/home/u/Notes.md", date);
    }

    // Must be declared before store, whose initialiser calls folder(). Members are destroyed in
    // reverse order, so the store also closes before its folder object goes away.
    testing::TemporaryFolder temporary;
    std::unique_ptr<HistoryStore> store = std::make_unique<HistoryStore>(folder());
    Uuid pointer = Uuid::random();
};

TEST_F(HistoryStoreTest, CreatesDatabaseAndBlobFolder)
{
    EXPECT_TRUE(std::filesystem::is_regular_file(folder() / "History.store"));
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "Blobs"));
    EXPECT_EQ(store->spaceUsed(), 0);
}

TEST_F(HistoryStoreTest, RecordKeepsEveryFieldAndReadsBack)
{
    // This id belongs to no recorded version; record() stores it as given.
    auto restoredFrom = Uuid::random();
    auto version = store->record("# Title\n", pointer, VersionSource::converted, "Doc.md", "/x/Doc.md", someDate,
        restoredFrom, std::string("2 images dropped"));
    ASSERT_TRUE(version);
    EXPECT_EQ(version->pointerID, pointer);
    EXPECT_EQ(version->sequence, 1);
    EXPECT_EQ(version->date, someDate);
    EXPECT_EQ(version->hash, sha256Hex("# Title\n"));
    // Size and hash describe the content before compression, here seven visible characters and
    // spaces plus the newline.
    EXPECT_EQ(version->size, 8);
    EXPECT_EQ(version->source, VersionSource::converted);
    EXPECT_FALSE(version->name);
    EXPECT_EQ(version->fileName, "Doc.md");
    EXPECT_EQ(version->path, "/x/Doc.md");
    EXPECT_EQ(version->restoredFrom, restoredFrom);
    EXPECT_EQ(version->note, "2 images dropped");
    EXPECT_EQ(store->version(version->id), version);
    EXPECT_EQ(store->data(*version), "# Title\n");

    // A second connection sees the same, so nothing was left pending.
    store.reset();
    store = std::make_unique<HistoryStore>(folder());
    EXPECT_EQ(store->versions(pointer), std::vector<FileVersion> { *version });
}

TEST_F(HistoryStoreTest, UnchangedContentIsSkipped)
{
    EXPECT_TRUE(record("same", pointer));
    // Content equal to the latest version gives an empty result and adds neither a record nor a
    // blob.
    EXPECT_FALSE(record("same", pointer));
    EXPECT_EQ(store->versionCount(pointer), 1);
    EXPECT_EQ(testing::sizeOfFiles(folder() / "Blobs"), std::filesystem::file_size(blobOf(sha256Hex("same"))));
}

TEST_F(HistoryStoreTest, ReturningContentGetsNextSequenceAndReusesBlob)
{
    auto first = record("A", pointer);
    record("B", pointer);
    // A has been seen before, but the latest version is B, so this counts as a change. It gets a
    // record of its own and shares the first one's blob.
    auto third = record("A", pointer);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->sequence, 3);
    EXPECT_EQ(third->hash, first->hash);
    auto versions = store->versions(pointer);
    ASSERT_EQ(versions.size(), 3u);
    // versions() lists the highest sequence first.
    EXPECT_EQ(versions[0].sequence, 3);
    EXPECT_EQ(versions[2].sequence, 1);
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(folder() / "Blobs"), {}),
        4); // two prefix folders, two blobs
}

TEST_F(HistoryStoreTest, SameContentUnderTwoPointersSharesOneBlob)
{
    auto other = Uuid::random();
    auto a = record("shared", pointer);
    auto b = record("shared", other);
    // Sequences are counted per pointer, so both start at 1 although the content is the same.
    EXPECT_EQ(a->sequence, 1);
    EXPECT_EQ(b->sequence, 1);
    EXPECT_EQ(store->spaceUsed(), static_cast<std::int64_t>(std::filesystem::file_size(blobOf(a->hash))));

    // Deleting one pointer's versions keeps the blob the other still uses.
    store->deleteVersions(pointer);
    EXPECT_TRUE(std::filesystem::exists(blobOf(a->hash)));
    EXPECT_EQ(store->versionCount(pointer), 0);
    store->deleteVersions(other);
    // The blob goes with the last record that names its hash. Its prefix folder stays behind,
    // empty.
    EXPECT_FALSE(std::filesystem::exists(blobOf(a->hash)));
    EXPECT_TRUE(std::filesystem::is_directory(blobOf(a->hash).parent_path()));
}

TEST_F(HistoryStoreTest, SequenceContinuesAfterGapsAndRestartsWhenAllAreDeleted)
{
    record("1", pointer);
    record("2", pointer);
    record("3", pointer);
    // Forget the first two as a pruning would.
    {
        // Edits the table through a second connection while store stays open, and closes it before
        // the store writes again.
        sqlite3* database = nullptr;
        sqlite3_open((folder() / "History.store").c_str(), &database);
        sqlite3_exec(database, "DELETE FROM VersionRecord WHERE sequence < 3", nullptr, nullptr, nullptr);
        sqlite3_close(database);
    }
    // The next sequence is one past the highest left, 3 + 1 = 4; counting the remaining rows would
    // give 2.
    EXPECT_EQ(record("4", pointer)->sequence, 4);
    store->deleteVersions(pointer);
    // With no version left there is no highest sequence to continue from, so numbering begins
    // again at 1.
    EXPECT_EQ(record("5", pointer)->sequence, 1);
}

TEST_F(HistoryStoreTest, EmptyContentIsAnEmptyBlob)
{
    auto version = record("", pointer);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->size, 0);
    EXPECT_EQ(version->hash, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // The blob is a file of zero bytes and not a zstd frame, since even a frame without content
    // has a header. Reading has to allow for this case, but only when the recorded size is 0.
    EXPECT_EQ(std::filesystem::file_size(blobOf(version->hash)), 0u);
    EXPECT_EQ(store->data(*version), "");
}

TEST_F(HistoryStoreTest, RestoreAddsRestoredVersionUnlessLatestMatches)
{
    auto old = record("old text", pointer);
    auto current = record("new text", pointer);
    // current is already the latest content, so nothing is added: a new file name or path alone
    // does not make a version.
    EXPECT_FALSE(store->restore(*current, "Renamed.md", "/y/Renamed.md", someDate));
    // Restoring appends and leaves the older versions alone: old stays 1, current stays 2, and the
    // restored one becomes 3 with old's content but the file name and path passed here.
    auto restored = store->restore(*old, "Renamed.md", "/y/Renamed.md", someDate + std::chrono::hours(1));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->source, VersionSource::restored);
    EXPECT_EQ(restored->sequence, 3);
    EXPECT_EQ(restored->fileName, "Renamed.md");
    EXPECT_EQ(restored->path, "/y/Renamed.md");
    EXPECT_EQ(restored->restoredFrom, old->id);
    EXPECT_EQ(restored->hash, old->hash);
    EXPECT_FALSE(restored->note);
    EXPECT_EQ(store->data(*restored), "old text");
}

TEST_F(HistoryStoreTest, RestoreOfDamagedVersionThrowsAndWritesNothing)
{
    auto old = record("old text", pointer);
    record("new text", pointer);
    // Leaves the record in the database but takes away the content it points to.
    std::filesystem::remove(blobOf(old->hash));
    try {
        store->restore(*old, "N.md", "/N.md", someDate);
        FAIL() << "restore succeeded";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error, HistoryError::damaged(old->hash));
    }
    // The content has to be checked before a record is written; otherwise a third version that
    // nobody can read would be counted here.
    EXPECT_EQ(store->versionCount(pointer), 2);
    // The record is left without its blob on purpose here; put the blob back for the teardown check.
    store->deleteVersions(pointer);
}

TEST_F(HistoryStoreTest, NamesAreTrimmedAndBlankClears)
{
    auto version = record("x", pointer);
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> stored;
    };
    // The cases run in order on one version, so each blank or missing name follows a real one and
    // shows that it is cleared. Trimming covers Unicode white space as well as ASCII. The second
    // literal is split before Final because a hex escape takes in all hex digits that follow, and
    // F is one.
    const Case cases[] = {
        { "  Draft for Anna \n", "Draft for Anna" },
        { "\t\xC2\xA0" "Final\xE2\x80\xA8", "Final" }, // no-break space and line separator
        { "Keep", "Keep" },
        { " \n\t ", std::nullopt },
        { "Again", "Again" },
        { std::nullopt, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.given.value_or("(none)"));
        store->name(version->id, test.given);
        // Reads the record again, because name() changes the stored version and not the copy held
        // by the test.
        EXPECT_EQ(store->version(version->id)->name, test.stored);
    }
    // The value handed out before the rename is a snapshot.
    EXPECT_FALSE(version->name);
}

// Naming writes to a particular record, so an unknown id is an error, unlike the queries in the
// next test, which answer with nothing.
TEST_F(HistoryStoreTest, NamingUnknownVersionThrows)
{
    try {
        store->name(Uuid::random(), std::string("x"));
        FAIL() << "name succeeded";
    } catch (const HistoryError& error) {
        EXPECT_EQ(error, HistoryError::unknownVersion());
    }
}

TEST_F(HistoryStoreTest, QueriesOfUnknownThingsAreEmpty)
{
    EXPECT_TRUE(store->versions(pointer).empty());
    EXPECT_EQ(store->versionCount(pointer), 0);
    EXPECT_FALSE(store->version(Uuid::random()));
}

TEST_F(HistoryStoreTest, DamagedBlobsAreDetectedOnRead)
{
    // Long and varied enough to give a blob with room for a cut at the end and a changed byte in
    // the middle.
    std::string content;
    for (int line = 0; line < 2000; ++line)
        content += "line " + std::to_string(line) + " of a longer document\n";
    auto version = record(content, pointer);
    auto path = blobOf(version->hash);
    std::string original;
    {
        std::ifstream in(path, std::ios::binary);
        original.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The stream closes when the lambda returns, so the bytes are in the file before the store
    // reads it.
    auto writeBlob = [&](const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    };
    struct Case {
        const char* what;
        std::function<void()> damage;
        // Changes the version handed to data() and not the file; left null where the file itself
        // is damaged.
        std::function<FileVersion(FileVersion)> adjust;
    };
    auto flipped = original;
    // Flips one bit of the middle byte, so the file keeps its length and only its content can give
    // the damage away.
    flipped[original.size() / 2] ^= 0x20;
    // Two complete frames in a row are valid input for zstd tools and decode to the content twice,
    // so the store has to reject them itself.
    auto trailing = original + original;
    // Each case has to end in the same damaged error with the recorded hash, whether the file is
    // absent, unreadable, wrongly encoded or at odds with the recorded size. Cutting 7 bytes takes
    // away the 4-byte checksum at the end of the frame and 3 bytes before it.
    const Case cases[] = {
        { "missing", [&] { std::filesystem::remove(path); }, nullptr },
        { "truncated", [&] { writeBlob(original.substr(0, original.size() - 7)); }, nullptr },
        { "altered byte", [&] { writeBlob(flipped); }, nullptr },
        { "two frames", [&] { writeBlob(trailing); }, nullptr },
        { "empty file", [&] { writeBlob(""); }, nullptr },
        { "a folder", [&] { std::filesystem::remove(path); std::filesystem::create_directory(path); }, nullptr },
        { "other recorded size", [&] { writeBlob(original); },
            [](FileVersion v) { v.size += 1; return v; } },
        { "recorded size zero", [&] { writeBlob(original); },
            [](FileVersion v) { v.size = 0; return v; } },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // An earlier case may have left a folder under this name, which would keep writeBlob from
        // creating the file.
        std::filesystem::remove_all(path);
        writeBlob(original);
        test.damage();
        auto asked = test.adjust ? test.adjust(*version) : *version;
        try {
            store->data(asked);
            // ADD_FAILURE lets the remaining cases run; FAIL would leave the test before the blob
            // is put back below.
            ADD_FAILURE() << "read succeeded";
        } catch (const HistoryError& error) {
            EXPECT_EQ(error, HistoryError::damaged(version->hash));
        }
    }
    // Puts the good blob back whatever the last case left, both for the read below and for
    // TearDown.
    std::filesystem::remove_all(path);
    writeBlob(original);
    EXPECT_EQ(store->data(*version), content);
}

TEST_F(HistoryStoreTest, ExistingBlobIsNeverRewritten)
{
    auto version = record("content", pointer);
    auto path = blobOf(version->hash);
    auto before = std::filesystem::last_write_time(path);
    auto size = std::filesystem::file_size(path);
    // The same content under another pointer must not touch the file.
    record("content", Uuid::random());
    // The file name is the hash of the content, so a blob that is already there needs no second
    // write and the other pointer only gains a record.
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

TEST_F(HistoryStoreTest, BlobsDecompressWithTheZstdTool)
{
    std::string content(100000, 'q');
    content += "tail";
    auto version = record(content, pointer);
    // Needs the zstd program on the machine. Hashing its output shows that the blob is an ordinary
    // zstd file that can be read without the store.
    auto output = testing::runProgram({ "zstd", "-q", "-dc", blobOf(version->hash).string() });
    ASSERT_TRUE(output);
    EXPECT_EQ(sha256Hex(*output), version->hash);
    // The verbose listing names the checksum of the frame. The zstd library leaves it out by
    // default, so this fails if the store stops asking for it.
    auto listing = testing::runProgram({ "zstd", "-lv", blobOf(version->hash).string() });
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("Check: XXH64"), std::string::npos) << *listing;
}

TEST_F(HistoryStoreTest, ClearRemovesEverythingEvenWithoutBlobFolder)
{
    record("a", pointer);
    record("b", Uuid::random());
    std::filesystem::create_directories(folder() / "Blobs" / "zz");
    // A file that no record knows of, which clear() has to remove along with the blobs.
    std::ofstream(folder() / "Blobs" / "zz" / "stray") << "left over";
    store->clear();
    EXPECT_EQ(store->spaceUsed(), 0);
    EXPECT_EQ(store->versionCount(pointer), 0);
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "Blobs"));

    record("c", pointer);
    // Now the record exists while its blob and the whole folder are gone; clear() must cope and
    // create the folder again.
    std::filesystem::remove_all(folder() / "Blobs");
    store->clear();
    EXPECT_TRUE(std::filesystem::is_directory(folder() / "Blobs"));
    EXPECT_EQ(store->spaceUsed(), 0);
}

TEST_F(HistoryStoreTest, SpaceUsedCountsOnlyBlobFolderIncludingStrayFiles)
{
    record(std::string(5000, 'x'), pointer);
    auto before = store->spaceUsed();
    EXPECT_GT(before, 0);
    // The temporary stream is destroyed at the end of the statement, which closes the file, so its
    // 5 bytes count in the next line.
    std::ofstream(folder() / "Blobs" / ".hidden") << "12345";
    EXPECT_EQ(store->spaceUsed(), before + 5);
    std::filesystem::remove(folder() / "Blobs" / ".hidden");
    // Lies beside the Blobs folder and not in it, so the figure must not change.
    std::ofstream(folder() / "History.store-extra") << "not counted";
    EXPECT_EQ(store->spaceUsed(), before);
}

// UTC has no clock changes and en_GB starts weeks on Monday, which keeps the buckets in the prune
// tests easy to work out by hand.
std::unique_ptr<icu::Calendar> utcCalendar()
{
    UErrorCode status = U_ZERO_ERROR;
    return std::unique_ptr<icu::Calendar>(
        icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"), icu::Locale("en_GB"), status));
}

TEST_F(HistoryStoreTest, PruneRemovesOldVersionsAndTheirBlobsOnly)
{
    auto calendar = utcCalendar();
    auto now = someDate;
    auto other = Uuid::random();
    // The four versions of pointer are 100, 99, 98 and 97 days old, all past the 90-day limit. The
    // first two go; the third stays because it is named and the fourth because it is the newest.
    auto old = record("old", pointer, VersionSource::saved, now - std::chrono::hours(24 * 100));
    auto sharedOld = record("shared", pointer, VersionSource::saved, now - std::chrono::hours(24 * 99));
    auto named = record("named", pointer, VersionSource::saved, now - std::chrono::hours(24 * 98));
    store->name(named->id, std::string("Keep me"));
    auto newest = record("newest", pointer, VersionSource::saved, now - std::chrono::hours(24 * 97));
    // The same content as sharedOld under another pointer, so the blob must outlive sharedOld's
    // record.
    auto sharedRecent = record("shared", other, VersionSource::saved, now);
    // 400 days old, but the only version of its pointer and therefore its newest.
    auto onlyOld = record("only", Uuid::random(), VersionSource::opened, now - std::chrono::hours(24 * 400));
    std::ofstream(folder() / "Blobs" / "stray") << "unreferenced";

    auto result = store->prune(HistoryKeep::ninetyDays, HistoryStore::defaultBudget, now, *calendar);
    EXPECT_EQ(result.removed, 2);
    // bytesUsed counts what is in the folder and not just the referenced blobs, so the stray file
    // is part of it.
    EXPECT_EQ(result.bytesUsed, store->spaceUsed());
    EXPECT_EQ(result.bytesUsed, testing::sizeOfFiles(folder() / "Blobs"));
    EXPECT_FALSE(std::filesystem::exists(blobOf(old->hash)));
    EXPECT_TRUE(std::filesystem::exists(blobOf(sharedOld->hash)));
    EXPECT_TRUE(std::filesystem::exists(folder() / "Blobs" / "stray"));
    auto left = store->versions(pointer);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].id, newest->id);
    EXPECT_EQ(left[1].id, named->id);
    EXPECT_TRUE(store->version(sharedRecent->id));
    EXPECT_TRUE(store->version(onlyOld->id));
    // The newest version kept sequence 4 through the pruning, so the next one is 5.
    EXPECT_EQ(record("after", pointer)->sequence, 5);
    // Takes away the file that the test itself added before TearDown looks at the folder.
    std::filesystem::remove(folder() / "Blobs" / "stray");
}

TEST_F(HistoryStoreTest, PruneThinsUnderBudgetAndReportsSpace)
{
    auto calendar = utcCalendar();
    Date monday = Date(std::chrono::seconds(1774224000)); // Monday 23 March 2026, 00:00 UTC
    std::vector<FileVersion> versions;
    // One version an hour through Monday and Tuesday. Each text differs from the one before, so
    // record() always returns a version and can be dereferenced.
    for (int hour = 0; hour < 48; ++hour)
        versions.push_back(*record("version " + std::to_string(hour), pointer, VersionSource::edited,
            monday + std::chrono::hours(hour)));
    auto total = store->spaceUsed();
    // One byte under the current use is enough to start thinning. Monday loses 00:00 to 22:00,
    // which is 23 versions, and since that frees more than one byte Tuesday is left alone.
    auto result = store->prune(HistoryKeep::forever, total - 1, monday + std::chrono::hours(72), *calendar);
    // The first day keeps its last version; the second day holds the newest and is not needed.
    EXPECT_EQ(result.removed, 23);
    EXPECT_EQ(result.bytesUsed, store->spaceUsed());
    EXPECT_LT(result.bytesUsed, total);
    EXPECT_TRUE(store->version(versions[23].id));
    EXPECT_FALSE(store->version(versions[22].id));
    EXPECT_TRUE(store->version(versions[24].id));

    // With no age limit and the default budget there is nothing to remove, so the thinning above
    // came from the tight budget.
    auto again = store->prune(HistoryKeep::forever, HistoryStore::defaultBudget, monday, *calendar);
    EXPECT_EQ(again.removed, 0);
}

TEST(HistoryStoreOpen, RefusesForeignAndNewerFiles)
{
    testing::TemporaryFolder temporary;
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
    };
    // Works on the file directly, so a case can prepare a database that the store did not make.
    auto runSql = [](const std::filesystem::path& file, const char* sql) {
        sqlite3* database = nullptr;
        sqlite3_open(file.c_str(), &database);
        sqlite3_exec(database, sql, nullptr, nullptr, nullptr);
        sqlite3_close(database);
    };
    const Case cases[] = {
        { "not a database", [](const std::filesystem::path& file) { std::ofstream(file) << std::string(4096, 'j'); } },
        { "another program's database",
            [&](const std::filesystem::path& file) { runSql(file, "CREATE TABLE t(x); PRAGMA application_id=7;"); } },
        { "a plain database with tables", [&](const std::filesystem::path& file) { runSql(file, "CREATE TABLE t(x);"); } },
        { "newer schema", [&](const std::filesystem::path& file) {
             { HistoryStore created(file.parent_path()); }
             // The inner braces close the store before this runs, so the file differs from one of
             // the store's own only in its user_version.
             runSql(file, "PRAGMA user_version=2;");
         } },
    };
    int index = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A folder for each case, so that no file prepared earlier is opened again.
        auto folder = temporary.path() / std::to_string(index++);
        std::filesystem::create_directories(folder);
        test.prepare(folder / "History.store");
        try {
            HistoryStore store(folder);
            ADD_FAILURE() << "opened";
        } catch (const HistoryError& error) {
            // Compares the code alone, because the four files are refused for different reasons
            // under one code.
            EXPECT_EQ(error.code(), HistoryErrorCode::storeUnavailable);
        }
    }
}

TEST(HistoryStoreOpen, ApplicationRunsWithoutHistoryWhenTheStoreIsRefused)
{
    testing::TemporaryFolder temporary;
    EXPECT_TRUE(HistoryStore::openForApplication(temporary.path() / "Good"));

    std::filesystem::create_directories(temporary.path() / "Bad");
    std::ofstream(temporary.path() / "Bad" / "History.store") << std::string(4096, 'j');
    // Starts capturing after the good store was opened, so the count below covers the refused one
    // alone.
    LogCapture log;
    // openForApplication turns the exception of the constructor into an empty result and one log
    // entry, so the caller can go on without history.
    EXPECT_FALSE(HistoryStore::openForApplication(temporary.path() / "Bad"));
    auto entries = log.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, LogLevel::error);
    EXPECT_EQ(entries[0].category, LogCategory::app);
    EXPECT_TRUE(entries[0].message.starts_with("History failed to open: ")) << entries[0].message;
}

TEST(HistoryStoreOpen, ReopensItsOwnFile)
{
    testing::TemporaryFolder temporary;
    auto pointer = Uuid::random();
    {
        // The block closes this store, so the one below reads the record from the file.
        HistoryStore store(temporary.path());
        store.record("one", pointer, VersionSource::opened, "a.md", "/a.md", someDate);
    }
    HistoryStore store(temporary.path());
    EXPECT_EQ(store.versionCount(pointer), 1);
}

TEST(HistoryStoreOpen, RemovesWhatInterruptedWritesLeftAndNothingElse)
{
    testing::TemporaryFolder temporary;
    auto pointer = Uuid::random();
    // Declared outside the block because the version is needed after the first store has closed.
    std::optional<FileVersion> kept;
    {
        HistoryStore store(temporary.path());
        kept = store.record(std::string(3000, 'k'), pointer, VersionSource::saved, "a.md", "/a.md", someDate);
    }
    ASSERT_TRUE(kept);
    auto blobs = temporary.path() / "Blobs";
    auto keptPrefix = blobs / kept->hash.substr(0, 2);
    // A real hash gives the file a well-formed blob name, so only the lack of a record marks it as
    // left over.
    auto orphan = sha256Hex("recorded by a process that died before its record");
    // The form of a half-written file is a dot, a UUID and .tmp; a bare .tmp does not match it.
    auto temporaryName = [] { return "." + Uuid::random().toString() + ".tmp"; };
    struct Case {
        const char* what;
        std::filesystem::path path;
        bool removed;
    };
    // A file is removed only if its name and its place both fit: a blob or temporary name inside a
    // folder of two hex digits. That is why 0f is tidied while xx and the top of Blobs are not.
    const Case cases[] = {
        { "a blob no record names", blobs / orphan.substr(0, 2) / (orphan + ".zst"), true },
        { "a half-written temporary file", keptPrefix / temporaryName(), true },
        { "a temporary file alone in its folder", blobs / "0f" / temporaryName(), true },
        { "another file beside the blobs", keptPrefix / "notes.txt", false },
        { "a hidden file of another name", keptPrefix / ".tmp", false },
        { "a temporary name outside the prefix folders", blobs / temporaryName(), false },
        { "a blob name in a folder of another name", blobs / "xx" / (orphan + ".zst"), false },
    };
    for (const auto& test : cases) {
        std::filesystem::create_directories(test.path.parent_path());
        std::ofstream(test.path) << std::string(100, 'z');
    }

    // Opening the store does the tidying; nothing else is called before the checks.
    HistoryStore store(temporary.path());
    std::int64_t stray = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(std::filesystem::exists(test.path), !test.removed);
        // Adds 100 bytes for each file that must stay, 400 in all for the four such cases, because
        // spaceUsed counts them too.
        stray += test.removed ? 0 : 100;
    }
    EXPECT_EQ(store.data(*kept), std::string(3000, 'k'));
    EXPECT_EQ(store.spaceUsed(), std::filesystem::file_size(blobs / kept->hash.substr(0, 2) / (kept->hash + ".zst")) + stray);
}

TEST(HistoryStoreOpen, DefaultFolderFollowsXdgDataHome)
{
    auto* saved = std::getenv("XDG_DATA_HOME");
    // Copies the value at once, because the setenv below may invalidate the pointer that getenv
    // returned.
    std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/tmp/data-home", 1);
    // An EXPECT and not an ASSERT, so that the environment is put back even if the path is wrong.
    EXPECT_EQ(HistoryStore::defaultFolder(), std::filesystem::path("/tmp/data-home/ostrelmd/History"));
    // A variable that was not set must be unset again; setting it to an empty string would leave a
    // different environment for later tests.
    if (saved)
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

}
}
