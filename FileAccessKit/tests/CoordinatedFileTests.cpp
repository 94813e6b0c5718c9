/*
 * Reads real files in a temporary folder and checks that the three forms of the read (bytes,
 * string, digest) agree, refuse the same paths with the same error, and wait while a write of the
 * same file is held. The locks belong to the objects the shared coordinator returns and end with
 * their scope, so the place where such an object is declared decides who waits. The last test
 * covers the keys by which two spellings of a path count as one file.
 */
#include <FileAccessKit/CoordinatedFile.h>

#include <FileAccessKit/FileCoordinator.h>
#include <PlatformKit/FileError.h>
#include <PlatformKit/Sha256.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace ostrel {
namespace {

std::string asString(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

TEST(CoordinatedFile, readsWholeFiles)
{
    testing::TemporaryFolder folder;
    // The 3145745 bytes are no round multiple of a usual buffer size, so a read in pieces has to
    // end on a partial one. The NUL would cut the contents short wherever they were treated as a C
    // string.
    std::string large(3 * 1024 * 1024 + 17, 'x');
    large[12345] = '\0';
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = { { "empty", "" }, { "small", "# Title\n" }, { "large with a NUL", large } };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto path = folder.write(testCase.name, testCase.contents);
        EXPECT_EQ(asString(CoordinatedFile::read(path)), testCase.contents);
        EXPECT_EQ(CoordinatedFile::readString(path), testCase.contents);
        EXPECT_EQ(CoordinatedFile::sha256(path), sha256Digest(testCase.contents));
    }
}

TEST(CoordinatedFile, refusesWhatIsNotARegularFileWithoutBlocking)
{
    testing::TemporaryFolder folder;
    // A plain open of a fifo for reading blocks until a writer comes, and none comes here, so a
    // read that went about it that way would hang the test.
    auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto socketPath = folder / "socket";
    int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
    // Binding creates the socket's file; nothing has to listen on it. The path must fit the fixed
    // array sun_path, or the file would not be at socketPath.
    ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    folder.write("sub/file.md", "x");
    folder.write("big.md", std::string(100, 'b'));

    struct Case {
        const char* name;
        std::filesystem::path path;
        FileErrorCode code;
        std::uint64_t limit = CoordinatedFile::maximumSize;
    };
    const Case cases[] = {
        { "missing", folder / "missing.md", FileErrorCode::noSuchFile },
        { "missing parent", folder / "nowhere/file.md", FileErrorCode::noSuchFile },
        { "path through a file", folder / "sub/file.md/x", FileErrorCode::noSuchFile },
        { "folder", folder / "sub", FileErrorCode::isFolder },
        { "fifo", fifo, FileErrorCode::notRegularFile },
        { "socket", socketPath, FileErrorCode::notRegularFile },
        { "device", "/dev/zero", FileErrorCode::notRegularFile },
        { "above the limit", folder / "big.md", FileErrorCode::tooLarge, 99 },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Every form of the read refuses alike.
        for (int form : { 0, 1, 2 }) {
            try {
                if (form == 0)
                    CoordinatedFile::read(testCase.path, testCase.limit);
                else if (form == 1)
                    CoordinatedFile::readString(testCase.path, testCase.limit);
                else
                    CoordinatedFile::sha256(testCase.path, testCase.limit);
                ADD_FAILURE() << "read succeeded";
            } catch (const FileError& error) {
                EXPECT_EQ(error.code(), testCase.code) << error.what();
                EXPECT_EQ(error.path(), testCase.path);
            }
        }
    }
    ::close(listening);
    // The limit is inclusive: the 100 bytes of big.md are refused at 99 above and read whole at
    // 100.
    EXPECT_EQ(CoordinatedFile::read(folder / "big.md", 100).size(), 100u);
    EXPECT_EQ(CoordinatedFile::readString(folder / "big.md", 100).size(), 100u);
    EXPECT_EQ(CoordinatedFile::sha256(folder / "big.md", 100), sha256Digest(std::string(100, 'b')));
}

TEST(CoordinatedFile, unreadableFileFailsWithReadPermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    testing::TemporaryFolder folder;
    auto path = folder.write("secret.md", "x");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    try {
        CoordinatedFile::read(path);
        ADD_FAILURE() << "read succeeded";
    } catch (const FileError& error) {
        EXPECT_EQ(error.code(), FileErrorCode::readNoPermission);
    }
}

TEST(CoordinatedFile, readWaitsForAWriterOfTheSameFile)
{
    testing::TemporaryFolder folder;
    auto path = folder.write("doc.md", "old");
    std::atomic<bool> readFinished = false;
    std::string seen;
    std::thread reader;
    {
        // Another spelling of the same path must meet the same lock.
        auto writing = FileCoordinator::shared().coordinateWriting(folder / "./sub/../doc.md");
        reader = std::thread([&] {
            seen = asString(CoordinatedFile::read(path));
            readFinished = true;
        });
        // The yields give the reader time to reach the lock. The check after them fails if the
        // read got through while the write was still held.
        for (int i = 0; i < 10000; ++i)
            std::this_thread::yield();
        EXPECT_FALSE(readFinished);
        // The stream is a temporary, so the text is flushed and the file closed within this
        // statement, before `writing` leaves its scope and lets the reader in.
        std::ofstream(path, std::ios::trunc) << "new";
    }
    // Joining inside the block would deadlock, as the reader waits for `writing` to go.
    reader.join();
    EXPECT_EQ(seen, "new");
}

TEST(FileCoordinator, readersShareAndWritersOfOtherFilesDoNotWait)
{
    testing::TemporaryFolder folder;
    auto& coordinator = FileCoordinator::shared();
    // This one thread holds both readings at once, so readers that excluded each other would hang
    // here. None of a.md, b.md and c.md exists on disk; access is arranged by path alone.
    auto first = coordinator.coordinateReading(folder / "a.md");
    auto second = coordinator.coordinateReading(folder / "a.md");
    // b.md is named twice on purpose: taking its lock twice would make the call wait for itself.
    auto other = coordinator.coordinateWriting({ folder / "b.md", folder / "c.md", folder / "b.md" });
    EXPECT_EQ(asString(CoordinatedFile::read(folder.write("d.md", "d"))), "d");
}

TEST(FileCoordinator, keysIgnoreSpellingAndSymbolicLinks)
{
    testing::TemporaryFolder folder;
    folder.write("real/doc.md", "x");
    std::filesystem::create_directory_symlink(folder / "real", folder / "link");
    auto key = FileCoordinator::keyFor(folder / "real/doc.md");
    EXPECT_EQ(FileCoordinator::keyFor(folder / "link/doc.md"), key);
    // There is no folder `x`, so the key must not depend on each part of the path existing.
    EXPECT_EQ(FileCoordinator::keyFor(folder / "real/./x/../doc.md"), key);
    EXPECT_EQ(FileCoordinator::keyFor(folder / "real/"), FileCoordinator::keyFor(folder / "real"));
    EXPECT_EQ(FileCoordinator::keyFor(folder / "real/new.md"), (folder / "real/new.md").string());
}

}
}
