/*
 * Checks the session that holds one open file. Opening reads the file into a base text, a hash of
 * its bytes and a format; update sets the working text, and save brings the two together. An
 * unforced save does nothing without changes and reports a conflict when the file no longer holds
 * the base. A save that writes makes the text the new base and detects the format again from the
 * bytes written, while a forced one writes in the first two cases as well. The tests use real
 * files and look at both the session and the disk.
 */
#include <EditorKit/DocumentSession.h>

#include "TestSupport.h"

#include <PlatformKit/FileError.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using Encoding = DecodedText::Encoding;
using LineEnding = DocumentFormat::LineEnding;
using SaveOutcome = DocumentSession::SaveOutcome;
using testing::readFile;
using testing::writeFile;

// GoogleTest makes a new fixture object for each test, so each has its own folder and they can all
// use the name doc.md.
class DocumentSessionTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
};

TEST_F(DocumentSessionTest, OpensWithTextBaseAndFormat)
{
    auto path = folder.write("doc.md", "\xEF\xBB\xBFone\r\ntwo\r\n");
    DocumentSession session(path);
    EXPECT_EQ(session.url(), path);
    EXPECT_EQ(session.text(), "one\r\ntwo\r\n");
    EXPECT_EQ(session.baseText(), session.text());
    // The hash covers the file's bytes, mark included, while the text leaves the mark out. Hashing
    // text() would not give this value.
    EXPECT_EQ(session.baseHash(), sha256Digest("\xEF\xBB\xBFone\r\ntwo\r\n"));
    EXPECT_EQ(session.format(), DocumentFormat(Encoding::utf8, true, LineEnding::crlf, true));
    EXPECT_FALSE(session.hasChanges());
}

// The text a window shows of the file is kept as the base when the file still holds it, not
// read into a second copy; a file that holds another text (changed since, or in another
// encoding) gives the text read. Either way the base's hash and format are the file's.
TEST_F(DocumentSessionTest, TheTextShownIsSharedWhenTheFileHoldsIt)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::string shown;
        bool shared;
    } cases[] = {
        { "the same text", "# One\n\ntwo\n", "# One\n\ntwo\n", true },
        { "changed since", "# One\n\ntwo, changed\n", "# One\n\ntwo\n", false },
        { "with a byte-order mark", "\xEF\xBB\xBFone\r\n", "one\r\n", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = folder.write("doc.md", c.bytes);
        auto shown = std::make_shared<const std::string>(c.shown);
        DocumentSession session(path, shown);
        // Compares addresses, not contents, since an equal second copy is just what must not be
        // made. In the marked case the shown text lacks the mark and is still shared, so the match
        // is on the decoded text and not on the bytes.
        EXPECT_EQ(session.unchangedText().get() == shown.get(), c.shared);
        EXPECT_EQ(session.baseHash(), sha256Digest(c.bytes));
        // A session opened without a shown text is the reference: offering one must not alter what
        // is read.
        EXPECT_EQ(session.format(), DocumentSession(path).format());
        EXPECT_EQ(session.text(), DocumentSession(path).text());
    }
}

TEST_F(DocumentSessionTest, MissingFileThrows)
{
    EXPECT_THROW(DocumentSession(folder.path() / "none.md"), FileError);
}

TEST_F(DocumentSessionTest, UnchangedSaveTouchesNothingEvenWhenTheFileIsGone)
{
    auto path = folder.write("doc.md", "text");
    DocumentSession session(path);
    // With the file gone, a save that looked at the disk would report a conflict, and one that
    // wrote would bring the file back. Neither may happen when nothing was edited.
    fs::remove(path);
    EXPECT_EQ(session.save(false), SaveOutcome::unchanged());
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DocumentSessionTest, ForcedSaveRewritesAndRecreates)
{
    auto path = folder.write("doc.md", "a\r\nb");
    DocumentSession session(path);
    fs::remove(path);
    // Forced, the save writes although there is no edit, and does not take the missing file for a
    // conflict.
    EXPECT_EQ(session.save(true), SaveOutcome::saved());
    EXPECT_EQ(readFile(path), "a\r\nb");
}

TEST_F(DocumentSessionTest, SaveWritesKeepsMarkAndResetsBase)
{
    auto path = folder.write("doc.md", "\xEF\xBB\xBFline\r\n");
    DocumentSession session(path);
    // The added line ends in a bare line feed, but the file's format is crlf, so it reaches the
    // disk as "\r\n" behind the original mark.
    session.update("line\r\nadded\n");
    EXPECT_TRUE(session.hasChanges());
    EXPECT_EQ(session.save(false), SaveOutcome::saved());
    EXPECT_EQ(readFile(path), "\xEF\xBB\xBFline\r\nadded\r\n");
    EXPECT_FALSE(session.hasChanges());
    // The new hash must be that of the bytes written, with the mark and restored carriage returns.
    // A hash of the text would make the next save see a conflict with the session's own write.
    EXPECT_EQ(session.baseHash(), sha256Digest(readFile(path)));
    EXPECT_EQ(session.format().lineEnding, LineEnding::crlf);
    EXPECT_EQ(session.encodedBase(), testing::bytesOf(readFile(path)));
}

TEST_F(DocumentSessionTest, ChangeOnDiskIsAConflictThatKeepsTheBase)
{
    auto path = folder.write("doc.md", "base");
    DocumentSession session(path);
    session.update("mine");
    writeFile(path, "theirs");
    EXPECT_EQ(session.save(false), SaveOutcome::conflict("theirs"));
    EXPECT_EQ(session.baseText(), "base");
    EXPECT_TRUE(session.hasChanges());
    // Repeated on purpose: had the first conflict taken the file's hash as the new base, this
    // unforced save would overwrite "theirs".
    EXPECT_EQ(session.save(false), SaveOutcome::conflict("theirs"));
    EXPECT_EQ(readFile(path), "theirs");

    EXPECT_EQ(session.save(true), SaveOutcome::saved());
    EXPECT_EQ(readFile(path), "mine");

    fs::remove(path);
    // The forced save made "mine" the base, so a new edit is needed; without one the save would
    // answer unchanged and never notice the missing file.
    session.update("mine again");
    // A conflict without a text means the file is gone. An unforced save does not create it again.
    EXPECT_EQ(session.save(false), SaveOutcome::conflict(std::nullopt));
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(DocumentSessionTest, FormatIsDetectedAgainFromTheWrittenBytes)
{
    struct Case {
        // Some literals are split after a hex escape because the escape would otherwise swallow a
        // following a or b as another hex digit.
        std::string initial;
        std::string edited;
        std::string expectedBytes;
        Encoding encodingAfter;
        LineEnding lineEndingAfter;
        bool markAfter = false;
    } cases[] = {
        // Windows-1252 edited down to ASCII: written as ASCII bytes, utf8 afterwards.
        { "caf\xE9\n", "cafe\n", "cafe\n", Encoding::utf8, LineEnding::lf },
        // Bytes that also form valid UTF-8 (A with tilde, copyright sign) read back as UTF-8.
        { "\xC3\xA9\x80\n", "\xC3\x83\xC2\xA9\n", "\xC3\xA9\n", Encoding::utf8, LineEnding::lf },
        { "a\r\nb\n", "a\r\nb\r\nc\r\n", "a\r\nb\r\nc\r\n", Encoding::utf8, LineEnding::crlf },
        { std::string("\xFF\xFE" "a\0\n\0", 6), "ab\n", std::string("\xFF\xFE" "a\0b\0\n\0", 8), Encoding::utf16LittleEndian,
            LineEnding::lf, true },
        // A text that now starts with U+FEFF reads back with a byte-order mark.
        { "a\n", "\xEF\xBB\xBF" "b\n", "\xEF\xBB\xBF" "b\n", Encoding::utf8, LineEnding::lf, true },
        // An ill-formed sequence is written as U+FFFD.
        { "a\n", "a\xFF\n", "a\xEF\xBF\xBD\n", Encoding::utf8, LineEnding::lf },
        { "a", "b", "b", Encoding::utf8, LineEnding::none },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edited);
        auto path = folder.write("doc.md", c.initial);
        DocumentSession session(path);
        session.update(c.edited);
        const auto outcome = session.save(false);
        EXPECT_EQ(outcome, SaveOutcome::saved());
        EXPECT_EQ(readFile(path), c.expectedBytes);
        // Checked on its own because the comparison with a plain saved() above does not cover the
        // bytes the outcome carries.
        EXPECT_EQ(outcome.written, c.expectedBytes);
        EXPECT_EQ(session.format().encoding, c.encodingAfter);
        EXPECT_EQ(session.format().lineEnding, c.lineEndingAfter);
        EXPECT_EQ(session.format().hasByteOrderMark, c.markAfter);
        // The base stays the text as edited, even where the file would now read differently. In
        // the second case the bytes C3 A9 read back as one accented e, yet the base keeps the two
        // characters typed.
        EXPECT_EQ(session.baseText(), c.edited);
    }
}

TEST_F(DocumentSessionTest, UnencodableTextThrowsAndWritesNothing)
{
    auto path = folder.write("doc.md", "caf\xE9");
    DocumentSession session(path);
    // The accented e fits Windows-1252 but the arrow U+2192 does not. The save must fail before
    // touching the file and keep the edit as an unsaved change.
    session.update("caf\xC3\xA9 \xE2\x86\x92");
    EXPECT_THROW(session.save(false), DocumentFormat::EncodeError);
    EXPECT_EQ(readFile(path), "caf\xE9");
    EXPECT_EQ(session.format().encoding, Encoding::windows1252);
    EXPECT_TRUE(session.hasChanges());
}

TEST_F(DocumentSessionTest, NormalisationAloneIsNoChange)
{
    auto path = folder.write("doc.md", "caf\xC3\xA9");
    DocumentSession session(path);
    // The same word with e and the combining accent U+0301: six bytes against the base's five, but
    // canonically equivalent. hasChanges goes by that equivalence, so the file keeps its own form.
    session.update("cafe\xCC\x81");
    EXPECT_FALSE(session.hasChanges());
    EXPECT_EQ(session.save(false), SaveOutcome::unchanged());
}

// An opened document holds its text once: the working text is the base until it is edited, and
// is shared (the word count reads it so) rather than copied.
TEST_F(DocumentSessionTest, TheTextIsTheBaseUntilEdited)
{
    struct Case {
        const char* name;
        const char* bytes;
    };
    // In the second case the file's bytes are not the UTF-8 text, so the hash must come from the
    // byte E9 while the shared text holds C3 A9.
    for (const auto& test : { Case { "utf-8", "# Caf\xC3\xA9\n" }, Case { "windows-1252", "# Caf\xE9\n" } }) {
        SCOPED_TRACE(test.name);
        auto path = folder.write("doc.md", test.bytes);
        DocumentSession session(path);
        EXPECT_EQ(session.baseHash(), sha256Digest(test.bytes));
        auto shared = session.unchangedText();
        // Fatal on failure, because the pointer is dereferenced next.
        ASSERT_TRUE(shared);
        EXPECT_EQ(*shared, "# Caf\xC3\xA9\n");
        EXPECT_EQ(session.withText([](const std::string& text) { return text.size(); }), shared->size());

        session.update("# Edited\n");
        // No shared text is given out once the working text differs from the base, so a caller
        // must expect null here.
        EXPECT_FALSE(session.unchangedText());
        EXPECT_TRUE(session.hasChanges());
        EXPECT_EQ(session.text(), "# Edited\n");
        // The shared text is the base as it was: the edit did not touch it.
        EXPECT_EQ(*shared, "# Caf\xC3\xA9\n");

        // Typed back to the very base: one copy again.
        session.update("# Caf\xC3\xA9\n");
        EXPECT_TRUE(session.unchangedText());
        EXPECT_FALSE(session.hasChanges());
    }
}

TEST_F(DocumentSessionTest, ResetAndAdopt)
{
    auto path = folder.write("doc.md", "one");
    DocumentSession session(path);
    // Takes a text together with the bytes it came from. The hash and format follow from those
    // bytes, not from the file, which still holds "one".
    session.reset("two\r\n", testing::bytesOf("two\r\n"));
    EXPECT_EQ(session.baseHash(), sha256Digest("two\r\n"));
    EXPECT_EQ(session.format().lineEnding, LineEnding::crlf);

    auto other = folder.write("other.md", "\xEF\xBB\xBFother");
    DocumentSession fresh(other);
    fresh.update("edited");
    // Takes over the other session's working text, base, hash and format, unsaved edit included,
    // but keeps its own path.
    session.adopt(fresh);
    EXPECT_EQ(session.url(), path);
    EXPECT_EQ(session.text(), "edited");
    EXPECT_EQ(session.baseText(), "other");
    EXPECT_EQ(session.baseHash(), fresh.baseHash());
    EXPECT_TRUE(session.format().hasByteOrderMark);
}

TEST_F(DocumentSessionTest, RepairedReadingsAreMarkedUntilWritten)
{
    struct Case {
        std::string bytes;
        bool repaired;
    };
    const Case cases[] = {
        { "plain \xC3\xA9", false },
        { "caf\xE9", false }, // Windows-1252 takes every byte
        { "\xEF\xBB\xBF" "ok", false },
        { "\xEF\xBB\xBF" "a\xFF" "b", true }, // marked UTF-8 with a bad byte
        { "\xEF\xBB\xBF" "a\xEF\xBF\xBD" "b", false }, // a real replacement character
        { std::string("\xFF\xFE" "a\0", 4), false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bytes);
        auto path = folder.write("doc.md", test.bytes);
        DocumentSession session(path);
        // The flag cannot be found by searching the text for U+FFFD, as a file may really contain
        // that character. Nor does each odd byte count: without a mark, the E9 case falls back to
        // Windows-1252 and needs no repair.
        EXPECT_EQ(session.wasRepaired(), test.repaired);
    }
    auto path = folder.write("doc.md", "\xEF\xBB\xBF" "a\xFF");
    DocumentSession session(path);
    // The added character gives the unforced save something to write. The replacement character
    // then stands in the file as EF BF BD, a real character, so the flag clears.
    session.update(session.text() + "!");
    EXPECT_EQ(session.save(false), SaveOutcome::saved());
    EXPECT_FALSE(session.wasRepaired());
    // The flag is worked out again from the bytes given: FE cannot occur in UTF-8, and the U+FFFD
    // in the text stands for it.
    session.reset("x\xEF\xBF\xBD", testing::bytesOf("\xEF\xBB\xBFx\xFE"));
    EXPECT_TRUE(session.wasRepaired());
}

}
}
