#include "FolderReturnWatchPrivate.h"

#include "InotifyChannelPrivate.h"

#include <sys/inotify.h>
#include <sys/stat.h>

namespace ostrel {

namespace {

// A name made in the watched folder, or the watched folder itself going or moving.
constexpr std::uint32_t returnMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Folders that come and go while the watch is placed make it look again; this bounds the looking.
constexpr int maximumAttempts = 16;

bool isFolder(const std::filesystem::path& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

}

FolderReturnWatch::FolderReturnWatch(InotifyChannel& channel, std::filesystem::path folder)
    : m_channel(channel)
    , m_folder(std::move(folder))
{
}

FolderReturnWatch::~FolderReturnWatch()
{
    disarm();
}

bool FolderReturnWatch::arm()
{
    disarm();
    for (int attempt = 0; attempt < maximumAttempts; ++attempt) {
        if (isFolder(m_folder))
            return true;
        auto above = m_folder.parent_path();
        while (!isFolder(above) && above.has_relative_path())
            above = above.parent_path();
        m_watch = m_channel.addWatch(above, returnMask);
        if (m_watch < 0)
            continue; // it went before the watch was placed: look again
        // It may have come back before the watch was in place, and then nothing will say so.
        if (!isFolder(m_folder))
            return false;
        disarm();
        return true;
    }
    return false;
}

void FolderReturnWatch::disarm()
{
    m_channel.removeWatch(m_watch);
    m_watch = -1;
}

bool FolderReturnWatch::owns(const InotifyEvent& event) const
{
    return m_watch >= 0 && event.watch == m_watch;
}

}
