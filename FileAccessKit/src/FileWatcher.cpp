/*
 * Reports when the file at one path changes, appears or disappears. Watches on the file and its
 * folder deliver events; receive picks out those that matter and places watches again,
 * scheduleCheck waits out the debounce, and check compares the file's signature with the last one
 * before calling the owner. If the folder is missing too, a watch further up waits for its return.
 * A watch number below zero means that watch is not in place.
 */
#include <FileAccessKit/FileWatcher.h>

#include "FolderReturnWatchPrivate.h"
#include "InotifyChannelPrivate.h"

#include <FileAccessKit/ScopeManager.h>

#include <sys/inotify.h>
#include <sys/stat.h>

namespace ostrel {

namespace {

constexpr std::uint32_t fileMask = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t parentFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB
    | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Events after which the path may name another file, or none.
constexpr std::uint32_t replacingMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF
    | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

}

FileWatcher::FileWatcher(std::filesystem::path url, std::filesystem::path scopeURL, Duration debounce,
    std::function<void()> onChange, Clock& clock)
    : m_url(std::move(url))
    , m_scopeURL(std::move(scopeURL))
    , m_debounce(debounce)
    , m_onChange(std::move(onChange))
    , m_clock(clock)
{
}

FileWatcher::~FileWatcher()
{
    stop();
}

// A missing file gives nullopt, which differs from every signature, so creation and deletion count
// as changes. stat follows links, so a link's target is what gets compared.
std::optional<FileWatcher::Signature> FileWatcher::signatureOf(const std::filesystem::path& path)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return Signature { status.st_ino, status.st_size, status.st_mtim.tv_sec, status.st_mtim.tv_nsec };
}

void FileWatcher::start()
{
    if (m_watching)
        return;
    m_lease.reset();
    m_lease.emplace(ScopeManager::shared().acquire(m_scopeURL));
    // Read before the watches are placed, so a change slipping in between still shows as a
    // difference at the next check.
    m_lastSignature = signatureOf(m_url);
    m_channel = std::make_unique<InotifyChannel>([this](std::vector<InotifyEvent> events) { receive(events); });
    m_folderReturn = std::make_unique<FolderReturnWatch>(*m_channel, m_url.parent_path());
    m_watching = true;
    armFolder();
    armFile();
}

void FileWatcher::stop()
{
    m_pending.cancel();
    // It keeps a reference to the channel, so it has to go first.
    m_folderReturn.reset();
    m_channel.reset();
    m_fileWatch = -1;
    m_folderWatch = -1;
    m_lease.reset();
    m_watching = false;
}

// An inotify watch follows the inode, not the path. After a save that renames a new file over the
// old one, the watch must be placed again to see later writes.
void FileWatcher::armFile()
{
    if (!m_channel)
        return;
    m_channel->removeWatch(m_fileWatch);
    m_fileWatch = m_channel->addWatch(m_url, fileMask);
}

void FileWatcher::armFolder()
{
    if (!m_channel)
        return;
    m_channel->removeWatch(m_folderWatch);
    // A missing folder is waited for from above; once it is back, it is watched in its turn.
    for (int attempt = 0; attempt < 2; ++attempt) {
        m_folderWatch = m_channel->addWatch(m_url.parent_path(), parentFolderMask);
        if (m_folderWatch >= 0) {
            m_folderReturn->disarm();
            return;
        }
        // True means the folder reappeared after addWatch failed, so the second attempt can watch
        // it directly.
        if (!m_folderReturn->arm())
            return;
    }
}

void FileWatcher::receive(const std::vector<InotifyEvent>& events)
{
    bool relevant = false;
    bool rearm = false;
    // The folder went, or something changed on the way to where it was.
    bool folderMoved = false;
    auto name = m_url.filename().string();
    for (const auto& event : events) {
        // The kernel dropped events, so anything may have happened: check the file, place its
        // watch again, and look for the folder if it was missing.
        if (event.mask & IN_Q_OVERFLOW) {
            relevant = rearm = true;
            folderMoved = folderMoved || m_folderWatch < 0;
        } else if (event.watch == m_fileWatch) {
            relevant = true;
            rearm = rearm || (event.mask & replacingMask);
        } else if (event.watch == m_folderWatch) {
            if (event.name.empty() && (event.mask & replacingMask)) {
                // The folder itself went away or moved: the path names nothing it used to.
                relevant = rearm = folderMoved = true;
            } else if (event.name == name) {
                relevant = true;
                rearm = rearm || (event.mask & replacingMask);
            }
        } else if (m_folderReturn->owns(event)) {
            folderMoved = true;
        }
    }
    if (folderMoved) {
        armFolder();
        // A folder back at the path may hold the file already.
        if (m_folderWatch >= 0)
            relevant = rearm = true;
    }
    if (relevant)
        scheduleCheck(rearm);
}

void FileWatcher::scheduleCheck(bool rearm)
{
    if (!m_watching)
        return;
    // Done at once, not after the debounce, so that writes to a replacement file are noticed
    // during the wait.
    if (rearm)
        armFile();
    m_pending = m_clock.schedule(m_debounce, [this] { check(); });
}

void FileWatcher::check()
{
    if (!m_watching)
        return;
    if (m_folderWatch < 0)
        armFolder();
    if (m_fileWatch < 0)
        armFile();
    auto signature = signatureOf(m_url);
    // A chmod raises IN_ATTRIB but leaves inode, size and modification time alone, so it ends here
    // unreported.
    if (signature == m_lastSignature)
        return;
    m_lastSignature = signature;
    ++m_reported;
    // Last: the owner may stop or destroy the watcher from here.
    m_onChange();
}

}
