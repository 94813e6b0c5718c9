/*
 * Checks that FileError::fromErrno chooses its code from the errno value and the direction of the
 * operation together, and that the error keeps the errno and names the file.
 */
#include <PlatformKit/FileError.h>

#include <gtest/gtest.h>

#include <cerrno>

using namespace ostrel;

TEST(FileError, MapsErrnoByDirection)
{
    struct Case {
        int systemError;
        FileOperation operation;
        FileErrorCode expected;
    };
    // EACCES stands here twice because reading and writing must give different codes; EIO and
    // ENOSPC fall to the unknown code of their direction.
    const Case cases[] = {
        { ENOENT, FileOperation::read, FileErrorCode::noSuchFile },
        { ENOTDIR, FileOperation::write, FileErrorCode::noSuchFile },
        { EACCES, FileOperation::read, FileErrorCode::readNoPermission },
        { EACCES, FileOperation::write, FileErrorCode::writeNoPermission },
        { EROFS, FileOperation::write, FileErrorCode::writeNoPermission },
        { EISDIR, FileOperation::read, FileErrorCode::isFolder },
        { EIO, FileOperation::read, FileErrorCode::readUnknown },
        { ENOSPC, FileOperation::write, FileErrorCode::writeUnknown },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.systemError);
        auto error = FileError::fromErrno(c.systemError, c.operation, "/tmp/notes.md");
        EXPECT_EQ(error.code(), c.expected);
        EXPECT_EQ(error.systemError(), c.systemError);
        EXPECT_NE(std::string(error.what()).find("notes.md"), std::string::npos);
    }
}
