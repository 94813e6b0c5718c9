/*
 * Checks the sentences shown when a document cannot be saved. Each case throws a real error,
 * catches it as std::exception and compares saveFailureText's result with the full sentence, so
 * both the file's name and the reason are pinned down. No file is touched; the paths only supply
 * names.
 */
#include <EditorKit/SaveFailure.h>

#include <EditorKit/EditorError.h>
#include <PlatformKit/FileError.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <stdexcept>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

TEST(SaveFailureText, SaysWhichFileAndWhyInPlainWords)
{
    // Only the last part, "notes.md", appears in the sentences, not the folders before it.
    const fs::path notes = "/home/person/notes.md";
    struct Case {
        const char* name;
        // Throwing inside a function lets one table hold errors of unrelated types.
        std::function<void()> raise;
        std::string expected;
    };
    const Case cases[] = {
        { "a full disk", [&] { throw FileError::fromErrno(ENOSPC, FileOperation::write, notes); },
            "Couldn\u2019t save \u201cnotes.md\u201d: No space left on device." },
        { "a folder that refuses", [&] { throw FileError::fromErrno(EACCES, FileOperation::write, notes); },
            "Couldn\u2019t save \u201cnotes.md\u201d: Permission denied." },
        { "a read-only file system", [&] { throw FileError::fromErrno(EROFS, FileOperation::write, notes); },
            "Couldn\u2019t save \u201cnotes.md\u201d: Read-only file system." },
        { "a folder in its place", [&] { throw FileError(FileErrorCode::isFolder, notes); },
            "Couldn\u2019t save \u201cnotes.md\u201d: a folder now stands in its place." },
        { "an encoding that cannot hold the text", [] { throw EditorError::unencodable(DecodedText::Encoding::windows1252); },
            "Couldn\u2019t save \u201cnotes.md\u201d: the text holds characters that its encoding, Windows-1252, cannot hold." },
        { "anything else", [] { throw std::runtime_error("the disk went away"); },
            "Couldn\u2019t save \u201cnotes.md\u201d: the disk went away." },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        try {
            test.raise();
            FAIL() << "nothing was thrown";
        } catch (const std::exception& error) {
            // `error` is a plain std::exception here, so the wording has to depend on the type
            // that was really thrown; the runtime_error case falls back to its own message.
            EXPECT_EQ(saveFailureText(notes, error), test.expected);
        }
    }
}

TEST(SaveFailureText, ShowsANameThatIsNotUtf8Readably)
{
    // The byte E9 starts a three-byte sequence in UTF-8, but a full stop follows, so it is invalid
    // and a single U+FFFD stands in its place.
    const FileError error = FileError::fromErrno(ENOSPC, FileOperation::write, "/tmp/caf\xE9.md");
    EXPECT_EQ(saveFailureText("/tmp/caf\xE9.md", error), "Couldn\u2019t save \u201ccaf\uFFFD.md\u201d: No space left on device.");
    EXPECT_EQ(saveRefusedInTrashText("/tmp/caf\xE9.md"), "Couldn\u2019t save \u201ccaf\uFFFD.md\u201d: it is in the Trash.");
}

}
}
