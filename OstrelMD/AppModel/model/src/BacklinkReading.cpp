#include <AppModel/BacklinkIndex.h>

#include <AppModel/LinkScanner.h>
#include <AppModel/LinkTarget.h>

#include "LexicalPath.h"

#include <FileAccessKit/Bookmarks.h>
#include <FileAccessKit/DecodedText.h>
#include <PlatformKit/FileDescriptor.h>
#include <RenderKit/ScriptRenderer.h>

#include <glib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

Date dateOf(const struct stat& status)
{
    auto since = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return Date(std::chrono::duration_cast<Date::duration>(since));
}

std::optional<Date> modificationTime(const std::filesystem::path& url)
{
    struct stat status {};
    if (::stat(url.c_str(), &status) != 0)
        return std::nullopt;
    return dateOf(status);
}

struct FileRead {
    std::optional<Date> modified;
    std::optional<std::string> bytes;
};

// The bytes of a regular file of at most `limit` bytes, with its modification time. The open
// never waits (a FIFO named like a document would otherwise hold up every later pass), the
// type, size and time are taken from the open descriptor, and a file still growing past the
// limit is refused too. A file that cannot be opened may still have a time.
FileRead boundedRead(const std::filesystem::path& url, std::uint64_t limit)
{
    FileDescriptor file(::open(url.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!file)
        return { modificationTime(url), std::nullopt };
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        return {};
    FileRead read { dateOf(status), std::nullopt };
    if (!S_ISREG(status.st_mode))
        return read;
    if (status.st_size < 0 || static_cast<std::uint64_t>(status.st_size) > limit)
        return read;
    std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
    std::size_t filled = 0;
    // One byte past the limit tells a file that grew while it was read.
    const std::size_t capacity = static_cast<std::size_t>(limit) + 1;
    while (true) {
        if (filled == bytes.size())
            bytes.resize(std::min(capacity, std::max<std::size_t>(bytes.size() * 2, 4096)));
        ssize_t count = ::read(file.get(), bytes.data() + filled, bytes.size() - filled);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return read;
        }
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
        if (filled > limit)
            return read;
    }
    bytes.resize(filled);
    read.bytes = std::move(bytes);
    return read;
}

// pathKey() of a path already lexically normal.
std::string withoutTrailingSeparator(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string lowered(std::string_view text)
{
    g_autofree char* folded = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
    return folded ? std::string(folded) : std::string(text);
}

// Whether a front-matter key is "tags" in any letter case. No letter beyond ASCII lowers to
// one of these, so an ASCII key needs no Unicode lowering.
bool isTagsKey(std::string_view key)
{
    if (std::all_of(key.begin(), key.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return key.size() == 4 && g_ascii_strncasecmp(key.data(), "tags", 4) == 0;
    return lowered(key) == "tags";
}

std::string_view trimmedTag(std::string_view item)
{
    constexpr std::string_view edges = " \t#\"'";
    auto first = item.find_first_not_of(edges);
    if (first == std::string_view::npos)
        return {};
    auto last = item.find_last_not_of(edges);
    return item.substr(first, last - first + 1);
}

std::vector<std::string> splitAtCommas(const std::string& text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        auto comma = text.find(',', start);
        items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return items;
        start = comma + 1;
    }
}

}

std::string BacklinkIndex::pathKey(const std::filesystem::path& url)
{
    const auto& text = url.native();
    auto key = !text.empty() && text.front() == '/' ? lexicallyNormalAbsolute(text) : url.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

std::vector<std::string> BacklinkIndex::tags(const std::optional<FrontMatter>& frontMatter)
{
    if (!frontMatter)
        return {};
    const FrontMatter::Entry* found = nullptr;
    for (const auto& entry : frontMatter->entries) {
        if (isTagsKey(entry.key)) {
            found = &entry;
            break;
        }
    }
    if (!found)
        return {};
    std::vector<std::string> items;
    if (const auto* list = found->value.asList())
        items = *list;
    else if (const auto* text = found->value.asText())
        items = splitAtCommas(*text);

    std::vector<std::string> result;
    std::set<std::string> seen;
    for (const auto& item : items) {
        auto tag = trimmedTag(item);
        if (tag.empty() || !seen.insert(lowered(tag)).second)
            continue;
        result.emplace_back(tag);
    }
    return result;
}

BacklinkIndex::Reader::Reader() = default;
BacklinkIndex::Reader::~Reader() = default;

std::vector<std::string> BacklinkIndex::Reader::links(const std::string& body)
{
    // Every link to a file is written with brackets; most notes have none, and the renderer
    // is by far the slowest step of a pass.
    if (body.find('[') == std::string::npos)
        return {};
    // The scanner finds the renderer's links some ten times faster; what it cannot follow
    // exactly goes to the renderer.
    if (auto links = LinkScanner::fileLinks(body))
        return std::move(*links);
    if (!m_renderer) {
        try {
            m_renderer = std::make_unique<ScriptRenderer>();
        } catch (const std::exception&) {
            // The next file that needs the renderer tries again.
            return {};
        }
    }
    try {
        return m_renderer->links(body);
    } catch (const std::exception&) {
        return {};
    }
}

std::optional<BacklinkIndex::Entry> BacklinkIndex::Reader::entry(const std::filesystem::path& url, const Cache& cache,
    const std::string& key)
{
    // A file the index has not read is opened straight away; its time comes with it.
    if (auto cached = cache.find(key); cached != cache.end() && cached->second.modified == modificationTime(url))
        return std::nullopt;
    auto read = boundedRead(url, maxFileBytes);
    Entry entry { .modified = read.modified, .targets = {}, .tags = {} };
    const auto& bytes = read.bytes;
    if (!bytes)
        return entry;
    auto split = FrontMatter::split(DecodedText::decode(*bytes).text());
    for (const auto& link : links(split.body)) {
        LinkTarget target(link, url);
        if (target.kind == LinkTarget::Kind::file)
            entry.targets.insert(withoutTrailingSeparator(std::move(target.url)));
    }
    entry.tags = tags(split.frontMatter);
    return entry;
}

BacklinkIndex::Cache BacklinkIndex::readEntries(ReadList files, Cache cache, std::stop_token stop)
{
    Cache result;
    Reader reader;
    for (const auto& [url, scope] : files) {
        if (stop.stop_requested())
            break;
        auto key = pathKey(url);
        try {
            auto entry = Bookmarks::withAccess(scope, [&] { return reader.entry(url, cache, key); });
            if (entry)
                result.insert_or_assign(std::move(key), std::move(*entry));
        } catch (const std::exception&) {
            // A scope that cannot be entered leaves the file as the index knew it.
        }
    }
    return result;
}

}
