/*
 * Turns a bookmark record into bytes and back, and reads an item's identity from the file system.
 * Writer and Reader mirror each other, so encode and decode must keep the same field order and
 * widths. decode refuses what encode could not give back byte for byte, and checks that the two
 * paths fit together. identityAt fills a FileIdentity like the one a record stores, and matches
 * compares two of them.
 */
#include "BookmarkRecordPrivate.h"

#include <FileAccessKit/FileAccessError.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace ostrel {

namespace {

constexpr std::string_view magic = "OstrelBK";

enum Flags : std::uint16_t {
    folderFlag = 1,
    birthTimeFlag = 2,
    knownFlags = folderFlag | birthTimeFlag,
};

class Writer {
public:
    template<typename Integer>
    void put(Integer value)
    {
        auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
        // Lowest byte first, whatever the machine's own order: a 16-bit 0x0102 goes out as 02 01.
        for (size_t index = 0; index < sizeof(Integer); ++index)
            m_bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * index)));
    }
    void putText(std::string_view text)
    {
        put(static_cast<std::uint32_t>(text.size()));
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
    }
    void putRaw(std::string_view text) { m_bytes.insert(m_bytes.end(), text.begin(), text.end()); }
    std::vector<std::uint8_t> take() { return std::move(m_bytes); }

private:
    std::vector<std::uint8_t> m_bytes;
};

// Every read checks the remaining length first; any shortfall makes the data no bookmark.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }
    template<typename Integer>
    Integer get()
    {
        need(sizeof(Integer));
        std::make_unsigned_t<Integer> bits = 0;
        for (size_t index = 0; index < sizeof(Integer); ++index)
            bits |= static_cast<std::make_unsigned_t<Integer>>(m_data[m_offset + index]) << (8 * index);
        m_offset += sizeof(Integer);
        return static_cast<Integer>(bits);
    }
    std::string getRaw(size_t length)
    {
        need(length);
        std::string text(reinterpret_cast<const char*>(m_data.data() + m_offset), length);
        m_offset += length;
        return text;
    }
    std::string getText(size_t maximumLength)
    {
        auto length = get<std::uint32_t>();
        // Checked before getRaw, so with a maximum of 4096 a length of 4097 is refused even when
        // that many bytes follow.
        if (length > maximumLength)
            fail();
        return getRaw(length);
    }
    bool atEnd() const { return m_offset == m_data.size(); }
    [[noreturn]] static void fail() { throw FileAccessError(FileAccessErrorCode::notABookmark, {}); }

private:
    void need(size_t length) const
    {
        // m_offset never passes the size, so the subtraction cannot wrap.
        if (m_data.size() - m_offset < length)
            fail();
    }
    std::span<const std::uint8_t> m_data;
    size_t m_offset = 0;
};

bool isCleanAbsolutePath(const std::string& text)
{
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return false;
    std::filesystem::path path(text);
    auto normal = path.lexically_normal().string();
    // Normalising keeps a trailing slash, so "/a/" is cut to "/a" here, differs from the text and
    // is refused. "/" alone is left whole and passes.
    if (normal.size() > 1 && normal.back() == '/')
        normal.pop_back();
    return normal == text;
}

}

bool FileIdentity::matches(const FileIdentity& other) const
{
    if (device != other.device || inode != other.inode)
        return false;
    // A birth time missing on either side proves nothing, so device and inode then decide alone.
    if (hasBirthTime && other.hasBirthTime)
        return birthSeconds == other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
    return true;
}

// Writes the fields unchecked, so the paths must already be clean, absolute and within
// maximumPathLength for decode to take them back.
std::vector<std::uint8_t> BookmarkRecord::encode() const
{
    Writer writer;
    writer.putRaw(magic);
    writer.put(currentVersion);
    std::uint16_t flags = (isFolder ? folderFlag : 0) | (identity.hasBirthTime ? birthTimeFlag : 0);
    writer.put(flags);
    writer.put(identity.device);
    writer.put(identity.inode);
    writer.put(identity.birthSeconds);
    writer.put(identity.birthNanoseconds);
    writer.putText(path.string());
    writer.putText(mountPoint.string());
    return writer.take();
}

BookmarkRecord BookmarkRecord::decode(std::span<const std::uint8_t> data)
{
    Reader reader(data);
    if (reader.getRaw(magic.size()) != magic)
        Reader::fail();
    auto version = reader.get<std::uint16_t>();
    if (version == 0)
        Reader::fail();
    // Thrown before any later field is read, so newer data is reported as such whatever its
    // layout.
    if (version > currentVersion)
        throw FileAccessError(FileAccessErrorCode::unsupportedBookmarkVersion, {});
    auto flags = reader.get<std::uint16_t>();
    // Flags of 5 leave bit 4 over and are refused; dropping the bit would make encode return
    // different bytes.
    if (flags & ~knownFlags)
        Reader::fail();
    BookmarkRecord record;
    record.isFolder = flags & folderFlag;
    record.identity.hasBirthTime = flags & birthTimeFlag;
    record.identity.device = reader.get<std::uint64_t>();
    record.identity.inode = reader.get<std::uint64_t>();
    record.identity.birthSeconds = reader.get<std::int64_t>();
    record.identity.birthNanoseconds = reader.get<std::uint32_t>();
    if (record.identity.birthNanoseconds >= 1000000000u)
        Reader::fail();
    auto path = reader.getText(maximumPathLength);
    auto mountPoint = reader.getText(maximumPathLength);
    if (!reader.atEnd() || !isCleanAbsolutePath(path) || !isCleanAbsolutePath(mountPoint))
        Reader::fail();
    record.path = path;
    record.mountPoint = mountPoint;
    // The added slash keeps "/media/usbstick" from passing as an item under "/media/usb". A mount
    // point of "/" is excepted, since adding a slash would give "//".
    if (record.path != record.mountPoint && mountPoint != "/" && !path.starts_with(mountPoint + "/"))
        Reader::fail();
    return record;
}

std::optional<FileIdentity> identityAt(int directory, const char* path, bool followLink, bool automount, bool* isFolder)
{
    int flags = AT_STATX_SYNC_AS_STAT;
    if (!followLink)
        flags |= AT_SYMLINK_NOFOLLOW;
    if (!automount)
        flags |= AT_NO_AUTOMOUNT;
    struct statx status;
    if (::statx(directory, path, flags, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    FileIdentity identity;
    identity.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    identity.inode = status.stx_ino;
    // The mask says whether the file system gave a birth time; without one the birth fields stay
    // zero.
    if (status.stx_mask & STATX_BTIME) {
        identity.hasBirthTime = true;
        identity.birthSeconds = status.stx_btime.tv_sec;
        identity.birthNanoseconds = status.stx_btime.tv_nsec;
    }
    // Written only on success: when statx fails, the caller's variable keeps its old value.
    if (isFolder)
        *isFolder = S_ISDIR(status.stx_mode);
    return identity;
}

}
