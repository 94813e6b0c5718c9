// Stand-in for the file-access layer until it is on main; built only when FileAccessKit is absent.
#include <FileAccessKit/CoordinatedFile.h>
#include <FileAccessKit/DecodedText.h>
#include <FileAccessKit/FileCoordinator.h>

#include <PlatformKit/FileError.h>

#include <algorithm>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

// Stands in for the file-access layer: it decodes bytes into UTF-8 text and coordinates reads and
// writes of paths within the process. Decoding goes by byte order mark first, then tries strict
// UTF-8, then Windows-1252, and at last repairs what is left; the helpers build their output
// through appendUtf8 or copy bytes already checked. The coordinator keeps one table of holders
// behind a mutex, and each Access owns claims that free their keys when destroyed.
// CoordinatedFile::read joins the shared coordinator as a reader for its whole run.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

// Returns the scalar and its length, or length 0 for an ill-formed sequence (consumed 1).
std::pair<char32_t, size_t> utf8At(const std::uint8_t* d, size_t n, size_t i)
{
    std::uint8_t lead = d[i];
    if (lead < 0x80)
        return { lead, 1 };
    size_t length;
    char32_t value;
    // These bounds apply to the second byte alone. They shut out overlong forms (after E0 and F0),
    // surrogates (after ED) and values above 0x10FFFF (after F4).
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return { 0, 0 };
    }
    for (size_t k = 1; k < length; ++k) {
        if (i + k >= n)
            return { 0, 0 };
        std::uint8_t b = d[i + k];
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return { 0, 0 };
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82, then 0x20AC.
        value = (value << 6) | (b & 0x3F);
    }
    return { value, length };
}

// Checks every sequence, then copies the input as it is, since valid UTF-8 needs no conversion.
// Empty input gives an empty string, not nullopt.
std::optional<std::string> utf8Strict(std::span<const std::uint8_t> b)
{
    for (size_t i = 0; i < b.size();) {
        auto [c, l] = utf8At(b.data(), b.size(), i);
        if (!l)
            return std::nullopt;
        i += l;
    }
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

std::string utf8Repairing(std::span<const std::uint8_t> b)
{
    std::string out;
    for (size_t i = 0; i < b.size();) {
        auto [c, l] = utf8At(b.data(), b.size(), i);
        if (!l) {
            appendUtf8(out, 0xFFFD);
            // Moves on by one byte only, so a valid character right after a broken lead byte is
            // kept.
            ++i;
        } else {
            appendUtf8(out, c);
            i += l;
        }
    }
    return out;
}

// Indexed by byte minus 0x80 for bytes 0x80 to 0x9F. A zero marks a byte with no character, which
// makes the strict decoder refuse the whole input.
constexpr char16_t high1252[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178,
};

std::optional<std::string> windows1252Strict(std::span<const std::uint8_t> b)
{
    std::string out;
    for (auto byte : b) {
        char32_t c = byte;
        if (byte >= 0x80 && byte < 0xA0) {
            c = high1252[byte - 0x80];
            if (!c)
                return std::nullopt;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string utf16(std::span<const std::uint8_t> b, bool little)
{
    std::string out;
    size_t i = 0;
    auto unit = [&](size_t at) -> char16_t {
        return little ? char16_t(b[at] | (b[at + 1] << 8)) : char16_t((b[at] << 8) | b[at + 1]);
    };
    // Both bytes of a unit must be present, as the lambda reads at + 1 without a check.
    while (i + 1 < b.size()) {
        char16_t u = unit(i);
        i += 2;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < b.size()) {
            char16_t v = unit(i);
            // The second unit is consumed only when it completes the pair; otherwise the next turn
            // decodes it by itself and the lone high surrogate becomes U+FFFD.
            if (v >= 0xDC00 && v < 0xE000) {
                i += 2;
                // For D83D DE00: 0x3D << 10 is 0xF400, plus 0x10000 and 0x200 gives 0x1F600.
                appendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (v - 0xDC00));
                continue;
            }
        }
        appendUtf8(out, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
    }
    // An odd byte count leaves half a unit at the end, which shows as one replacement character.
    if (i < b.size())
        appendUtf8(out, 0xFFFD);
    return out;
}

}

DecodedText DecodedText::decode(std::string_view bytes)
{
    return decode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

DecodedText DecodedText::decode(std::span<const std::uint8_t> b)
{
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return DecodedText(utf8Repairing(b.subspan(3)), Encoding::utf8, true);
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return DecodedText(utf16(b.subspan(2), true), Encoding::utf16LittleEndian, true);
    if (b.size() >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        return DecodedText(utf16(b.subspan(2), false), Encoding::utf16BigEndian, true);
    // Must come before Windows-1252, which accepts nearly any bytes and would turn C3 A9 into two
    // characters. Plain ASCII and empty input end here as UTF-8.
    if (auto text = utf8Strict(b))
        return DecodedText(std::move(*text), Encoding::utf8, false);
    if (auto text = windows1252Strict(b))
        return DecodedText(std::move(*text), Encoding::windows1252, false);
    // Reached when the bytes are neither valid UTF-8 nor fully mapped in Windows-1252, such as a
    // lone 0x81, which becomes U+FFFD.
    return DecodedText(utf8Repairing(b), Encoding::windows1252, false);
}

std::string_view rawValue(DecodedText::Encoding encoding)
{
    switch (encoding) {
    case DecodedText::Encoding::utf8:
        return "utf8";
    case DecodedText::Encoding::utf16LittleEndian:
        return "utf16LittleEndian";
    case DecodedText::Encoding::utf16BigEndian:
        return "utf16BigEndian";
    case DecodedText::Encoding::windows1252:
        return "windows1252";
    }
    return "utf8";
}

std::optional<DecodedText::Encoding> encodingFromRawValue(std::string_view raw)
{
    // Searches through rawValue, so the names are spelled in one place; a new encoding must be
    // added to this list too.
    for (auto e : { DecodedText::Encoding::utf8, DecodedText::Encoding::utf16LittleEndian,
             DecodedText::Encoding::utf16BigEndian, DecodedText::Encoding::windows1252 })
        if (rawValue(e) == raw)
            return e;
    return std::nullopt;
}

// One held key. It shares ownership of the state, so the mutex still exists when a claim is
// released after its coordinator is gone.
struct FileCoordinator::Access::Claim {
    std::shared_ptr<FileCoordinator::State> state;
    std::string key;
    bool exclusive;
    ~Claim();
};

// A key missing from the map is free; entries are erased on release, so the map holds only paths
// in use.
struct FileCoordinator::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, int> holders; // -1 = writer, n > 0 = readers
};

FileCoordinator::Access::Claim::~Claim()
{
    std::lock_guard lock(state->mutex);
    // A writer is the sole holder and its entry goes at once; a reader's goes only when the count
    // falls to zero.
    if (exclusive || --state->holders[key] == 0)
        state->holders.erase(key);
    // Wakes all waiters, because they share one condition variable and may wait for different
    // keys.
    state->changed.notify_all();
}

FileCoordinator::Access::~Access() = default;

FileCoordinator& FileCoordinator::shared()
{
    static FileCoordinator coordinator;
    return coordinator;
}

FileCoordinator::FileCoordinator()
    : m_state(std::make_shared<State>())
{
}

FileCoordinator::~FileCoordinator() = default;

// Resolves links and relative parts so that different spellings of a path share a key; the path
// need not exist. If resolving fails, the key is only tidied lexically.
std::string FileCoordinator::keyFor(const std::filesystem::path& path)
{
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    auto canonical = std::filesystem::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

// Blocks until every key is held. Claims don't record their thread, so asking for a path the same
// thread already holds for writing never returns.
FileCoordinator::Access FileCoordinator::claim(std::vector<std::string> keys, bool exclusive)
{
    // A common order keeps two multi-path calls from each holding what the other awaits: for (A,
    // B) and (B, A), both take A first.
    std::sort(keys.begin(), keys.end());
    // Without this, a path given twice would wait for its own exclusive claim.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Access access;
    for (auto& key : keys) {
        std::unique_lock lock(m_state->mutex);
        m_state->changed.wait(lock, [&] {
            auto it = m_state->holders.find(key);
            return it == m_state->holders.end() || (!exclusive && it->second > 0);
        });
        // Readers start from the zero that operator[] inserts, so the first one makes the count 1.
        if (exclusive)
            m_state->holders[key] = -1;
        else
            ++m_state->holders[key];
        access.m_claims.push_back(std::shared_ptr<Access::Claim>(new Access::Claim { m_state, key, exclusive }));
    }
    return access;
}

FileCoordinator::Access FileCoordinator::coordinateReading(const std::filesystem::path& path)
{
    return claim({ keyFor(path) }, false);
}

FileCoordinator::Access FileCoordinator::coordinateWriting(const std::filesystem::path& path)
{
    return claim({ keyFor(path) }, true);
}

FileCoordinator::Access FileCoordinator::coordinateWriting(std::initializer_list<std::filesystem::path> paths)
{
    std::vector<std::string> keys;
    for (auto& path : paths)
        keys.push_back(keyFor(path));
    return claim(std::move(keys), true);
}

std::vector<std::uint8_t> CoordinatedFile::read(const std::filesystem::path& path, std::uint64_t limit)
{
    auto access = FileCoordinator::shared().coordinateReading(path);
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the check below then
    // rejects it.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        throw FileError::fromErrno(errno, FileOperation::read, path);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        // If fstat failed, info is still zeroed, so this reports notRegularFile.
        throw FileError(S_ISDIR(info.st_mode) ? FileErrorCode::isFolder : FileErrorCode::notRegularFile, path);
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            // Saved first, as close may overwrite errno.
            int error = errno;
            ::close(fd);
            throw FileError::fromErrno(error, FileOperation::read, path);
        }
        if (count == 0)
            break;
        // Tested before appending and on bytes actually read, so a file that grows meanwhile is
        // still held to the limit; exactly limit bytes pass.
        if (bytes.size() + count > limit) {
            ::close(fd);
            throw FileError(FileErrorCode::tooLarge, path);
        }
        bytes.insert(bytes.end(), buffer, buffer + count);
    }
    ::close(fd);
    return bytes;
}

}
