/*
 * Checks the naming rules behind the file commands: which names are allowed, how typed text
 * becomes a file name, and how numbered and "copy" names are formed, along with the errors' texts
 * and equality. The keep-both tests work in a temporary folder because the result depends on which
 * files exist, while the other rules are checked on plain strings and paths.
 */
#include <FileCommands/FileCommandError.h>
#include <FileCommands/FileNames.h>

#include "FileCommandsTestSupport.h"

#include <gtest/gtest.h>

using namespace ostrel;
using ostrel::testing::TemporaryFolder;

// Names made only of dots are refused at any length tried, but one other character is enough, as
// in ".a.". A slash or colon inside the name rules it out.
TEST(FileNames, UsableNames)
{
    struct Case {
        const char* name;
        bool usable;
    } cases[] = {
        { "notes.md", true }, { "my notes", true }, { ".hidden", true }, { "", false }, { ".", false },
        { "..", false }, { "...", false }, { "a/b", false }, { "a:b", false }, { ".a.", true },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(isUsableName(test.name), test.usable);
    }
}

// Surrounding white space is trimmed, then the old extension is added if the typed name has none:
// "  summary \n" becomes "summary.md". A leading dot does not start an extension, so ".env"
// becomes ".env.md".
TEST(FileNames, CleanedNamesKeepTheOldExtension)
{
    struct Case {
        const char* typed;
        const char* result;
    } cases[] = {
        { "summary", "summary.md" }, { "summary.txt", "summary.txt" }, { "  summary \n", "summary.md" },
        { "notes.md", "notes.md" }, { "Notes.md", "Notes.md" }, { ".env", ".env.md" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.typed);
        EXPECT_EQ(cleanedFileName(test.typed, "md"), test.result);
    }
    // With no old extension nothing is added, not even a dot.
    EXPECT_EQ(cleanedFileName("plain", ""), "plain");
    for (const char* bad : { "", "  ", "..", "a/b", "x:y" }) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(
            {
                try {
                    (void)cleanedFileName(bad, "md");
                } catch (const FileCommandError& error) {
                    EXPECT_EQ(error, FileCommandError::invalidName());
                    EXPECT_EQ(error.errorDescription(), "That name cannot be used for a file.");
                    // Thrown on so that EXPECT_THROW still sees the exception; the catch is there
                    // only to check its value and text.
                    throw;
                }
            },
            FileCommandError);
    }
}

TEST(FileNames, KeepBothTakesTheFirstFreeNumber)
{
    TemporaryFolder folder;
    EXPECT_EQ(keepBothURL(folder / "notes.md"), folder / "notes.md");
    folder.write("notes.md", "1");
    folder.write("notes 2.md", "2");
    // The plain name and number 2 are taken, so 3 is the first free one.
    EXPECT_EQ(keepBothURL(folder / "notes.md"), folder / "notes 3.md");
    std::filesystem::create_directory(folder / "Archive");
    EXPECT_EQ(keepBothURL(folder / "Archive"), folder / "Archive 2");
    std::filesystem::create_directory(folder / "v1.2");
    // Folder names are split at the last dot as well, so the number lands before ".2": "v1.2"
    // gives "v1 2.2".
    EXPECT_EQ(keepBothURL(folder / "v1.2"), folder / "v1 2.2");
}

TEST(FileNames, KeepBothRunsOutAfter999)
{
    TemporaryFolder folder;
    folder.write("notes.md", "");
    // Together with "notes.md" this fills every number up to 999. The error then names the file
    // first asked for, not the last number tried.
    for (int number = 2; number <= 999; ++number)
        folder.write("notes " + std::to_string(number) + ".md", "");
    try {
        (void)keepBothURL(folder / "notes.md");
        FAIL() << "no error";
    } catch (const FileCommandError& error) {
        EXPECT_EQ(error, FileCommandError::nameTaken("notes.md"));
        EXPECT_EQ(error.errorDescription(), "\u201Cnotes.md\u201D is already there.");
    }
}

TEST(FileNames, CopyNames)
{
    EXPECT_EQ(copyURL("/a/notes.md"), std::filesystem::path("/a/notes copy.md"));
    EXPECT_EQ(copyURL("/a/README"), std::filesystem::path("/a/README copy"));
}

TEST(FileCommandError, TextsAndEquality)
{
    EXPECT_EQ(FileCommandError::noFolderAccess().errorDescription(),
        "Ostrel MD can change files only in folders you have given it. Add the folder in Settings > Files.");
    EXPECT_EQ(FileCommandError::otherDrive().errorDescription(),
        "Move To works within one drive. Use Files to move to another.");
    EXPECT_EQ(FileCommandError::failed("x").errorDescription(), "x");
    // Equality covers the text as well as the kind: the same kind with other text differs, and so
    // does the same text under another kind.
    EXPECT_NE(FileCommandError::failed("x"), FileCommandError::failed("y"));
    EXPECT_NE(FileCommandError::nameTaken("x"), FileCommandError::failed("x"));
}
