/*
 * Pins down the value types of the history: how stored strings map to enum values, how a stored
 * record becomes a FileVersion, and what counts as equal for versions and errors. The raw strings
 * are spelled out here instead of derived, so changing one in the library fails a test. Most cases
 * run from tables, with SCOPED_TRACE naming the failing row.
 */
#include <HistoryKit/FileVersion.h>
#include <HistoryKit/HistoryError.h>
#include <HistoryKit/HistoryKeep.h>
#include <PlatformKit/Uuid.h>
#include <HistoryKit/VersionSource.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

TEST(VersionSource, RawValuesRoundTripInDeclarationOrder)
{
    const char* expected[] = { "edited", "saved", "opened", "changedOutside", "created", "restored", "kept", "converted" };
    // Fatal on purpose: with more sources than strings the loop would read past the end of
    // `expected`.
    ASSERT_EQ(allVersionSources.size(), std::size(expected));
    for (size_t index = 0; index < allVersionSources.size(); ++index) {
        EXPECT_EQ(rawValue(allVersionSources[index]), expected[index]);
        EXPECT_EQ(versionSourceFromRawValue(expected[index]), allVersionSources[index]);
    }
}

// The ids are random, so two calls give different records; a test that compares values must derive
// both sides from one call. The optional fields are left unset.
VersionRecord sampleRecord()
{
    VersionRecord record;
    record.id = Uuid::random();
    record.pointerId = Uuid::random();
    record.sequence = 3;
    record.date = Date(std::chrono::seconds(1700000000));
    record.contentHash = std::string(64, 'a');
    record.size = 12;
    record.source = "kept";
    record.fileName = "a.md";
    record.path = "/home/u/a.md";
    return record;
}

TEST(FileVersion, SourceThatIsNoRawValueReadsAsSaved)
{
    struct Case {
        const char* stored;
        VersionSource expected;
    };
    // Matching is exact, including case: "Kept" is not "kept" and falls back to saved, so an
    // unfamiliar string still yields a usable version.
    const Case cases[] = {
        { "kept", VersionSource::kept },
        { "Kept", VersionSource::saved },
        { "EDITED", VersionSource::saved },
        { "", VersionSource::saved },
        { "changedoutside", VersionSource::saved },
        { "something else", VersionSource::saved },
        { "converted", VersionSource::converted },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.stored);
        auto record = sampleRecord();
        record.source = test.stored;
        EXPECT_EQ(FileVersion::from(record).source, test.expected);
    }
}

TEST(FileVersion, RecordWithoutOptionalsEqualsMemberwiseValue)
{
    auto record = sampleRecord();
    auto version = FileVersion::from(record);
    // Filled by position, so adding or reordering fields in FileVersion means changing this list
    // as well.
    FileVersion memberwise { record.id, record.pointerId, 3, record.date, record.contentHash, 12, VersionSource::kept,
        std::nullopt, "a.md", "/home/u/a.md", std::nullopt, std::nullopt };
    EXPECT_EQ(version, memberwise);
    EXPECT_FALSE(version.name);
    EXPECT_FALSE(version.restoredFrom);
    EXPECT_FALSE(version.note);

    auto decomposed = memberwise;
    decomposed.name = "Cafe\xCC\x81"; // e + combining acute
    auto precomposed = memberwise;
    precomposed.name = "Caf\xC3\xA9";
    // The names differ in bytes, six against five, but are canonically equivalent Unicode, so a
    // plain byte comparison in FileVersion would fail here.
    EXPECT_EQ(decomposed, precomposed);
    EXPECT_NE(decomposed, memberwise);

    auto withNote = memberwise;
    withNote.note = "report";
    EXPECT_NE(withNote, memberwise);
    auto otherNote = withNote;
    otherNote.note = "other report";
    // Two different notes must differ, not just a present note from an absent one.
    EXPECT_NE(withNote, otherNote);
}

// The hash takes part in equality, so damage to one version is not mistaken for damage to another.
TEST(HistoryError, DamagedComparesByHash)
{
    EXPECT_EQ(HistoryError::damaged("abc"), HistoryError::damaged("abc"));
    EXPECT_FALSE(HistoryError::damaged("abc") == HistoryError::damaged("abd"));
    EXPECT_FALSE(HistoryError::damaged("abc") == HistoryError::unknownVersion());
    EXPECT_EQ(HistoryError::unknownVersion(), HistoryError::unknownVersion());
}

TEST(HistoryKeep, RawValuesTitlesAndCutoffs)
{
    struct Case {
        HistoryKeep keep;
        const char* raw;
        const char* title;
        std::optional<std::int64_t> cutoffSeconds;
    };
    // Cutoffs are fixed spans of 86400-second days: 365 give 31536000 and 90 give 7776000,
    // whatever the calendar says about leap years. Forever has no cutoff at all.
    const Case cases[] = {
        { HistoryKeep::forever, "forever", "Forever", std::nullopt },
        { HistoryKeep::year, "year", "1 Year", 31536000 },
        { HistoryKeep::ninetyDays, "ninetyDays", "90 Days", 7776000 },
    };
    Date reference(std::chrono::seconds(1800000000));
    for (const auto& test : cases) {
        SCOPED_TRACE(test.raw);
        EXPECT_EQ(rawValue(test.keep), test.raw);
        EXPECT_EQ(historyKeepFromRawValue(test.raw), test.keep);
        EXPECT_EQ(title(test.keep), test.title);
        auto date = cutoff(test.keep, reference);
        // Stops the test on a mismatch, so that cutoffSeconds surely holds a value when it is read
        // below.
        ASSERT_EQ(date.has_value(), test.cutoffSeconds.has_value());
        if (date) {
            EXPECT_EQ(reference - *date, std::chrono::seconds(*test.cutoffSeconds));
        }
    }
    // Unlike a version's source, an unknown keep value has no fallback here: the caller gets
    // nothing.
    EXPECT_FALSE(historyKeepFromRawValue("Year"));
    EXPECT_FALSE(historyKeepFromRawValue(""));
    EXPECT_EQ(historyKeepDefaultsKey, "history.keepVersions");
}

}
}
