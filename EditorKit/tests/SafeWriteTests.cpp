/*
 * Exercises saving a document over a file on disk, on real files in a temporary folder.
 * SafeWrite::write takes new bytes, a path and an optional digest of what the file should still
 * hold: a mismatch gives a conflict and leaves the file alone, while no digest forces the save.
 * The tests look at the file afterwards as well as at the result: its bytes, mode, inode and
 * attributes, and whether the folder holds a stray temporary file. Failures that are hard to
 * provoke are switched on through safeWriteFaults(), state shared by the whole process that the
 * fixture clears after each test.
 */
#include <EditorKit/SafeWrite.h>

#include "SafeWritePrivate.h"
#include "TestSupport.h"

#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/Logger.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace ostrel {
namespace {

namespace fs = std::filesystem;
using testing::bytesOf;
using testing::readFile;
using testing::stringOf;

// Names are sorted because a directory iterator has no fixed order. Dot files are listed too, so a
// temporary file left behind makes a comparison fail.
std::vector<std::string> folderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SafeWriteTest : public ::testing::Test {
protected:
    // The faults outlive the fixture, so they are cleared here, where it happens even after a
    // failed assertion ended the test early. Otherwise the next test would save with them still
    // on.
    void TearDown() override { safeWriteFaults() = {}; }
    testing::TemporaryFolder folder;
};

TEST_F(SafeWriteTest, MatchingDigestReplacesAndKeepsModeAndAttributes)
{
    auto path = folder.write("doc.md", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    // Another program sets the attributes, so the setup does not depend on the code being tested.
    // The second has no value, since an attribute that is present but empty must survive as well.
    if (!testing::runProgram({ "setfattr", "-n", "user.origin", "-v", "somewhere", path.string() })
        || !testing::runProgram({ "setfattr", "-n", "user.empty", path.string() }))
        GTEST_SKIP() << "no user extended attributes here (or setfattr missing)";

    auto result = SafeWrite::write(bytesOf("new text"), path, sha256Digest("old"));

    EXPECT_EQ(result, SafeWrite::Result::written());
    EXPECT_EQ(readFile(path), "new text");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions together with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    auto attributes = SafeWrite::readExtendedAttributes(path);
    EXPECT_EQ(stringOf(attributes["user.origin"]), "somewhere");
    // Presence is checked before the subscript below, which would itself insert an empty entry for
    // a missing name and so pass.
    ASSERT_TRUE(attributes.count("user.empty"));
    EXPECT_TRUE(attributes["user.empty"].empty());
    // Read back by another program too, so that an error shared by the writing and reading code
    // cannot hide.
    auto shown = testing::runProgram({ "getfattr", "--only-values", "-n", "user.origin", path.string() });
    EXPECT_EQ(shown, "somewhere");
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string> { "doc.md" });
}

TEST_F(SafeWriteTest, FileWithoutAttributesGetsNone)
{
    auto path = folder.write("doc.md", "old");
    EXPECT_EQ(SafeWrite::write(bytesOf("new"), path, std::nullopt), SafeWrite::Result::written());
    EXPECT_TRUE(SafeWrite::readExtendedAttributes(path).empty());
}

TEST_F(SafeWriteTest, ConflictsWriteNothing)
{
    // One character more than the digest was made from, which is enough for a conflict. The result
    // carries the bytes found on disk.
    auto path = folder.write("doc.md", "theirs!");
    auto result = SafeWrite::write(bytesOf("mine"), path, sha256Digest("theirs"));
    EXPECT_EQ(result, SafeWrite::Result::conflict(bytesOf("theirs!")));
    EXPECT_EQ(readFile(path), "theirs!");

    // A digest says the file was there, so a missing one is a conflict without bytes, and it is
    // not created again.
    auto gone = folder.path() / "gone.md";
    result = SafeWrite::write(bytesOf("mine"), gone, sha256Digest("anything"));
    EXPECT_EQ(result, SafeWrite::Result::conflict(std::nullopt));
    EXPECT_FALSE(fs::exists(gone));

    // A folder has no bytes to return, so even the digest of empty content ends in a conflict with
    // nothing attached.
    auto subfolder = folder.path() / "folder.md";
    fs::create_directory(subfolder);
    EXPECT_EQ(SafeWrite::write(bytesOf("mine"), subfolder, sha256Digest("")), SafeWrite::Result::conflict(std::nullopt));
}

// The counterpart of the missing file above: without a digest nothing is expected of the path, so
// the save creates it.
TEST_F(SafeWriteTest, WithoutDigestAMissingFileIsCreated)
{
    auto path = folder.path() / "new.md";
    EXPECT_EQ(SafeWrite::write(bytesOf("hello"), path, std::nullopt), SafeWrite::Result::written());
    EXPECT_EQ(readFile(path), "hello");
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string> { "new.md" });
}

TEST_F(SafeWriteTest, SymbolicLinkIsWrittenThroughAndStaysALink)
{
    fs::create_directory(folder.path() / "real");
    auto target = folder.write("real/doc.md", "old");
    auto link = folder.path() / "link.md";
    // The link's text is relative and resolves from the folder that holds the link. The checks
    // below want that text unchanged and the new bytes in the target.
    fs::create_symlink("real/doc.md", link);

    EXPECT_EQ(SafeWrite::write(bytesOf("new"), link, sha256Digest("old")), SafeWrite::Result::written());

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), "real/doc.md");
    EXPECT_EQ(readFile(target), "new");
    // The target's folder is the one listed, since that is where a temporary file for the real
    // document would show.
    EXPECT_EQ(folderEntries(folder.path() / "real"), std::vector<std::string> { "doc.md" });
}

TEST_F(SafeWriteTest, FoldersAndDevicesAreRefused)
{
    fs::create_directory(folder.path() / "sub");
    // The failure is recorded only if replace returns normally; the expected route goes through
    // the handler, which checks the reason as well.
    try {
        SafeWrite::replace(bytesOf("x"), folder.path() / "sub");
        ADD_FAILURE() << "wrote over a folder";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::isFolder);
    }
    try {
        // /dev/null exists and is no folder, so it has to be refused for its file type.
        SafeWrite::replace(bytesOf("x"), "/dev/null");
        ADD_FAILURE() << "wrote over a device";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::notRegularFile);
    }
}

TEST_F(SafeWriteTest, RefusedReplacementWritesInPlaceAndKeepsTheInode)
{
    // The old text is longer than the new on purpose. Writing "short" over it without cutting the
    // file down would leave "shorth longer old content".
    auto path = folder.write("doc.md", "a much longer old content");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    safeWriteFaults().refuseReplacement = true;
    // Capturing has to begin before the save, or the message would be missed.
    LogCapture log;

    auto result = SafeWrite::write(bytesOf("short"), path, sha256Digest("a much longer old content"));

    EXPECT_EQ(result, SafeWrite::Result::written());
    EXPECT_EQ(readFile(path), "short");
    EXPECT_TRUE(log.contains("Replacing was refused. Writing in place."));
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A rename would bring in a new inode. The same number shows that the bytes went into the
    // existing file, which also keeps its mode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string> { "doc.md" });
}

// A failed in-place write must not leave a truncated or half-new file behind.
TEST_F(SafeWriteTest, FailedInPlaceWritePutsTheOldBytesBack)
{
    // The old text is longer than the new in one case and shorter in another, so putting it back
    // must restore the length as well as the bytes. The forced case has no digest to compare, yet
    // the old bytes must still be there to restore.
    struct Case {
        const char* old;
        const char* replacement;
        bool forced;
    } cases[] = {
        { "original content that is long", "new", false },
        { "short", "a replacement much longer than the original", false },
        { "forced original", "forced replacement text", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.replacement);
        auto path = folder.write("doc.md", c.old);
        // Both faults are needed: the first sends the save down the in-place route, and the second
        // makes that route fail.
        safeWriteFaults().refuseReplacement = true;
        safeWriteFaults().failInPlaceWriteAfter = 2;
        std::optional<Sha256Digest> expected;
        if (!c.forced)
            expected = sha256Digest(c.old);
        EXPECT_THROW(SafeWrite::write(bytesOf(c.replacement), path, expected), FileError);
        EXPECT_EQ(readFile(path), c.old);
        safeWriteFaults() = {};
    }
}

TEST_F(SafeWriteTest, RealPermissionRefusalFallsBackInPlace)
{
    // Root bypasses permission bits, so the folder below would not refuse it anything.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root is never refused";
    auto path = folder.write("ro/doc.md", "old");
    // Without write permission on the folder no file can be created or renamed in it, but the
    // document itself stays writable, which leaves writing in place.
    ASSERT_EQ(::chmod((folder.path() / "ro").c_str(), 0555), 0);
    // The result is checked only after the folder's mode is put back, so that the temporary folder
    // can be emptied whatever the outcome.
    auto result = SafeWrite::write(bytesOf("new"), path, sha256Digest("old"));
    ::chmod((folder.path() / "ro").c_str(), 0755);
    EXPECT_EQ(result, SafeWrite::Result::written());
    EXPECT_EQ(readFile(path), "new");
}

// A file made read-only in a writable folder is not replaced by a rename around its permissions:
// every way in is refused, the file keeps its bytes, inode and mode, and nothing is left beside it.
TEST_F(SafeWriteTest, AFileMadeReadOnlyIsRefusedAndLeftAsItIs)
{
    // The cases cover a save with a digest, a forced save, a direct replace, and a folder that
    // refuses as well, where neither a rename nor writing in place is open.
    struct Case {
        const char* name;
        mode_t mode;
        bool folderReadOnly;
        std::function<void(const fs::path&)> write;
    } cases[] = {
        { "checked against its digest", 0444, false,
            [](const fs::path& path) { (void)SafeWrite::write(bytesOf("new"), path, sha256Digest("old")); } },
        { "forced", 0444, false, [](const fs::path& path) { (void)SafeWrite::write(bytesOf("new"), path, std::nullopt); } },
        { "replaced", 0400, false, [](const fs::path& path) { SafeWrite::replace(bytesOf("new"), path); } },
        { "in a read-only folder too", 0444, true,
            [](const fs::path& path) { (void)SafeWrite::write(bytesOf("new"), path, sha256Digest("old")); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto inner = folder.path() / "inner";
        auto path = folder.write("inner/readonly.md", "old");
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The folder is locked last, because the file had to be created in it first.
        if (c.folderReadOnly) {
            ASSERT_EQ(::chmod(inner.c_str(), 0555), 0);
        }
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        try {
            c.write(path);
            ADD_FAILURE() << "wrote over a read-only file";
        } catch (const FileError& error) {
            // Both the portable code and the errno are checked, since callers can see either.
            EXPECT_EQ(error.code(), FileErrorCode::writeNoPermission);
            EXPECT_EQ(error.systemError(), EACCES);
        }
        ::chmod(inner.c_str(), 0755);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(readFile(path), "old");
        // An unchanged inode rules out a new file with equal bytes having been renamed over the
        // old one.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        EXPECT_EQ(folderEntries(inner), std::vector<std::string> { "readonly.md" });
        ::chmod(path.c_str(), 0644);
        // Each case starts from a fresh folder, so modes from the last one do not carry over.
        fs::remove_all(inner);
    }
}

// Any name the folder takes can be saved: the temporary file's name does not grow with it.
TEST_F(SafeWriteTest, LongestNamesCanBeSaved)
{
    // 85 characters of three bytes make 255 bytes, as do 252 letters and ".md". That is the usual
    // limit for a name on Linux file systems, so a temporary name made by adding to the document's
    // own would not fit.
    std::string cjk;
    for (int i = 0; i < 85; ++i)
        cjk += "\xE6\x96\x87"; // U+6587, three bytes
    for (const std::string& name : { std::string(252, 'a') + ".md", cjk }) {
        SCOPED_TRACE(name.size());
        ASSERT_EQ(name.size(), 255u);
        auto path = folder.path() / name;
        ASSERT_EQ(SafeWrite::write(bytesOf("first"), path, std::nullopt), SafeWrite::Result::written());
        // The first save creates the file and this one replaces it, so both routes meet the long
        // name.
        ASSERT_EQ(SafeWrite::write(bytesOf("second"), path, sha256Digest("first")), SafeWrite::Result::written());
        EXPECT_EQ(readFile(path), "second");
        EXPECT_EQ(folderEntries(folder.path()), std::vector<std::string> { name });
        // Removed so that the next round's listing holds a single name again.
        fs::remove(path);
    }
}

// A save in a child process that stops once its temporary file holds the new bytes, as a save does
// that is killed at that moment.
class StoppedSave {
public:
    // Returns once the child has either stopped in the middle of its save or ended. The child
    // sends one byte through the pipe from the hook and then sleeps. If its save ends without
    // reaching the hook, the pipe closes unwritten, read returns 0 and isStopped() stays false.
    StoppedSave(const fs::path& path, std::string bytes)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(ready[0]);
            // Set after the fork, so it exists only in the child's copy of memory and the parent's
            // own saves run through.
            safeWriteFaults().temporaryWritten = [fd = ready[1]] {
                char byte = 1;
                (void)!::write(fd, &byte, 1);
                ::pause();
            };
            // Whether the save returns or throws, the child must go on to _exit. That skips
            // destructors and exit handlers, so it neither continues the test nor removes the
            // parent's temporary folder.
            try {
                (void)SafeWrite::write(bytesOf(bytes), path, std::nullopt);
            } catch (...) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        // The parent has closed its own writing end by now. With it open, the read below would
        // wait for ever on a child that ended without writing.
        char byte = 0;
        m_stopped = m_child > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~StoppedSave() { kill(); }

    bool isStopped() const { return m_stopped; }
    // SIGKILL cannot be caught, so the child gets no chance to tidy up. The early return covers a
    // second call from the destructor, and also a failed fork, whose -1 would make ::kill signal
    // every process it may reach.
    void kill()
    {
        if (m_child <= 0)
            return;
        ::kill(m_child, SIGKILL);
        // Waiting means the child is really gone when kill() returns, so the next save meets a
        // leftover and not a live writer.
        int status = 0;
        ::waitpid(m_child, &status, 0);
        m_child = 0;
    }

private:
    pid_t m_child = 0;
    bool m_stopped = false;
};

// Killed saves leave their temporary file behind; the next save of the document removes it, so
// leftovers never pile up, whether or not a save completes between the kills. A save that is still
// writing keeps its temporary file.
TEST_F(SafeWriteTest, KilledSavesLeaveNoGrowingLeftovers)
{
    auto path = folder.write("doc.md", "old");
    auto other = folder.write("other.md", "other");
    const std::string big(256 * 1024, 'x');
    // Even rounds stop after the kill and leave a temporary file; odd rounds go on to a complete
    // save. Round 0's leftover is therefore met by the stopped save of round 1, and round 1's by a
    // save that finishes.
    for (int kill = 0; kill < 10; ++kill) {
        SCOPED_TRACE(kill);
        StoppedSave stopped(path, big);
        ASSERT_TRUE(stopped.isStopped());
        auto entries = folderEntries(folder.path());
        // The two documents and one temporary file. A leftover from the round before would make it
        // four.
        ASSERT_EQ(entries.size(), 3u) << "only the temporary file of the save in progress";

        if (kill == 0) {
            // Another document's save never touches it, nor does a save of the same document while
            // the save that made it is alive.
            EXPECT_EQ(SafeWrite::write(bytesOf("other"), other, std::nullopt), SafeWrite::Result::written());
            EXPECT_EQ(folderEntries(folder.path()), entries);
            EXPECT_EQ(SafeWrite::write(bytesOf("mine"), path, std::nullopt), SafeWrite::Result::written());
            // The save of the same document succeeded, yet the living child's temporary file is
            // still in the list.
            EXPECT_EQ(folderEntries(folder.path()), entries);
        }
        stopped.kill();
        EXPECT_EQ(folderEntries(folder.path()), entries) << "the killed save leaves its temporary file";
        if (kill % 2 == 0)
            continue;
        const std::string content = "save " + std::to_string(kill);
        ASSERT_EQ(SafeWrite::write(bytesOf(content), path, std::nullopt), SafeWrite::Result::written());
        EXPECT_EQ(readFile(path), content);
        // After a complete save the killed one's temporary file is gone, and only the documents
        // remain.
        EXPECT_EQ(folderEntries(folder.path()), (std::vector<std::string> { "doc.md", "other.md" }));
    }
}

// What older versions left beside the document (the document's name inside the temporary name)
// goes as well.
TEST_F(SafeWriteTest, LeftoversOfOlderVersionsAreRemoved)
{
    auto path = folder.write("doc.md", "old");
    // Only this name should go: it has the document's name and a six-character ending. The next
    // one ends in seven characters, and the third belongs to another document, so both must stay.
    folder.write(".doc.md.ostrel-a1B2c3", std::string(1000, 'x'));
    folder.write(".doc.md.ostrel-notours", "keep");
    folder.write(".other.md.ostrel-a1B2c3", "another document's");
    EXPECT_EQ(SafeWrite::write(bytesOf("new"), path, sha256Digest("old")), SafeWrite::Result::written());
    EXPECT_EQ(folderEntries(folder.path()),
        (std::vector<std::string> { ".doc.md.ostrel-notours", ".other.md.ostrel-a1B2c3", "doc.md" }));
}

TEST_F(SafeWriteTest, WaitsForCoordinatedReaders)
{
    auto path = folder.write("doc.md", "old");
    // Atomic because the writer thread sets it while this thread reads it.
    std::atomic<bool> written = false;
    std::thread writer;
    {
        // The claim lasts as long as `reading`, to the end of this block. The join comes after the
        // block, because joining while holding the claim would wait on a writer that is itself
        // waiting for it.
        auto reading = FileCoordinator::shared().coordinateReading(path);
        writer = std::thread([&] {
            (void)SafeWrite::write(bytesOf("new"), path, std::nullopt);
            written = true;
        });
        // The write cannot finish while the read claim is held; the content is still the old one.
        std::this_thread::yield();
        EXPECT_EQ(readFile(path), "old");
        EXPECT_FALSE(written);
    }
    writer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(readFile(path), "new");
}

// Another program rewriting the file in a loop: every save sees a changed file and ends in a
// conflict, and the file only ever holds one whole version of theirs.
TEST_F(SafeWriteTest, SaveRacingAnotherWriterEndsInConflict)
{
    auto path = folder.write("doc.md", "base\n");
    const auto base = sha256Digest("base\n");
    // The shell's `>` empties the file before printf fills it, so a reader may find it empty for a
    // moment. A full version is 13 bytes: "theirs ", five digits and a newline.
    std::string script = "i=0; while [ $i -lt 4000 ]; do i=$((i+1)); printf 'theirs %05d\\n' $i > '" + path.string()
        + "'; done";
    std::vector<char*> argv { const_cast<char*>("sh"), const_cast<char*>("-c"), script.data(), nullptr };
    GPid pid = 0;
    // GLib is told not to reap the child, so that its pid stays valid for the kill and waitpid
    // below.
    ASSERT_TRUE(g_spawn_async(nullptr, argv.data(), nullptr, GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        nullptr, nullptr, &pid, nullptr));
    // Saving starts only after the other program's first write. Before that the digest would still
    // match, and a save could rightly succeed. Once it has begun, the base text does not return,
    // even if the loop finishes early.
    while (readFile(path) == "base\n")
        std::this_thread::yield();
    int conflicts = 0;
    for (int round = 0; round < 200; ++round) {
        auto result = SafeWrite::write(bytesOf("mine, a whole new text\n"), path, base);
        ASSERT_EQ(result.kind, SafeWrite::Result::Kind::conflict);
        ++conflicts;
        // Empty or absent bytes are let through, since the save may have looked just after the
        // file was emptied.
        if (result.currentBytes && !result.currentBytes->empty()) {
            EXPECT_TRUE(stringOf(*result.currentBytes).starts_with("theirs ")) << stringOf(*result.currentBytes);
        }
    }
    int status = 0;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    g_spawn_close_pid(pid);
    EXPECT_EQ(conflicts, 200);
    auto final = readFile(path);
    // The signal can also land between the emptying and the write, so an empty file is accepted.
    // Anything else must be one complete version of theirs, without a piece of ours.
    EXPECT_TRUE(final.empty() || (final.starts_with("theirs ") && final.size() == 13)) << final;
}

}
}
