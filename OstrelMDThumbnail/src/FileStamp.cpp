/*
 * Stamps a path with one stat call; when that fails for whatever reason, the stamp keeps the path,
 * exists false and zeros.
 */
#include "FileStamp.h"

#include <sys/stat.h>

namespace ostrel {

FileStamp FileStamp::of(std::string path)
{
    FileStamp stamp;
    stamp.path = std::move(path);
    struct stat status {};
    if (::stat(stamp.path.c_str(), &status) != 0)
        return stamp;
    stamp.exists = true;
    stamp.seconds = status.st_mtim.tv_sec;
    stamp.nanoseconds = status.st_mtim.tv_nsec;
    stamp.size = status.st_size;
    stamp.inode = status.st_ino;
    return stamp;
}

}
