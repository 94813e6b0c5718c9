/*
 * Turns request URLs into answers read from disk or fetched from a loader. AssetURL::parse splits
 * a URL, and its host picks the route: documentHost leads to an image of the open document,
 * anything else to the page files beneath root_. start answers through a callback, and answerNow
 * is the synchronous route beneath it. Page files stay in cache_, while document images are read
 * anew for each request. The lists of refused, denied and served requests are filled along the
 * way, and loading_ with stoppedTasks_ keeps a stopped loader request from being answered.
 */
#include <RenderKit/AssetSchemeHandler.h>

#include "OpenBeneathPrivate.h"

#include <RenderKit/RenderResources.h>

#include <PlatformKit/FileDescriptor.h>
#include <PlatformKit/PercentEncoding.h>

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel {

namespace {

namespace fs = std::filesystem;

// Lower case and without a dot, because localImageURL compares them with a lowered extension that
// has lost its dot.
constexpr std::array<std::string_view, 13> imageExtensions = {
    "png", "jpg", "jpeg", "gif", "webp", "svg", "heic", "heif", "avif", "bmp", "tif", "tiff", "ico",
};

// pageBytes looks for this text byte for byte, so the pages must spell their policy exactly like
// this for the replacement to take place.
constexpr std::string_view openImagePolicy = "img-src ostrelmd-asset: https: data:";
constexpr std::string_view closedImagePolicy = "img-src ostrelmd-asset: data:";

// Changes only the ASCII letters, by adding 32 ('P', 80, becomes 'p', 112). Bytes of multi-byte
// characters pass unchanged, and the locale has no say.
std::string lowered(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
        [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

// Follows every symbolic link. The path must exist, so a missing file gives nullopt just as an
// unreadable folder on the way does.
std::optional<fs::path> resolved(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::canonical(path, error);
    if (error)
        return std::nullopt;
    return result;
}

// Resolves the part of the path that exists and keeps the rest as written, so a folder that is not
// there yet still gives a path to compare with.
fs::path resolvedIfPossible(const fs::path& path)
{
    std::error_code error;
    fs::path result = fs::weakly_canonical(path.lexically_normal(), error);
    return error ? path.lexically_normal() : result;
}

bool isRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The case is kept: "photo.PNG" gives "PNG". A name without an extension gives an empty string.
std::string extensionOf(const fs::path& path)
{
    std::string extension = path.extension().string();
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    return extension;
}

// Reads a regular file, refusing it when it holds more than `limit` bytes, whatever its size
// said when it was looked at: the read itself stops at limit + 1.
std::optional<std::string> readCapped(const FileDescriptor& file, std::uintmax_t limit)
{
    if (!file)
        return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // Spares reading a file already known to be too large. The loop below still counts, since the
    // file can grow after this look.
    if (static_cast<std::uintmax_t>(status.st_size) > limit)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 65536> buffer {};
    while (bytes.size() <= limit) {
        // Asks for at most one byte beyond the limit. With a limit of 10 and 8 bytes held, 3 are
        // wanted; getting them makes 11, which ends the loop and is refused below. The subtraction
        // cannot wrap, because the loop runs only while the size is within the limit.
        std::size_t wanted = std::min<std::uintmax_t>(buffer.size(), limit + 1 - bytes.size());
        ssize_t count = ::read(file.get(), buffer.data(), wanted);
        if (count < 0) {
            // A signal interrupted the read before it delivered anything, so the same read is
            // tried again.
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        if (count == 0)
            break;
        bytes.append(buffer.data(), static_cast<std::size_t>(count));
    }
    if (bytes.size() > limit)
        return std::nullopt;
    return bytes;
}

// O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, which the S_ISREG
// test then refuses. O_NOFOLLOW makes the open fail when the last component is a link.
std::optional<std::string> readCapped(const fs::path& path, std::uintmax_t limit)
{
    return readCapped(FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)), limit);
}

// Reads `file`, which lay beneath `grant` when both were resolved, through the grant folder
// without following a link at any component: a folder swapped for a link in the meantime
// cannot lead the read out of the grant.
std::optional<std::string> readBeneath(const fs::path& grant, const fs::path& file, std::uintmax_t limit)
{
    FileDescriptor folder(::open(grant.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return std::nullopt;
    // The caller has checked with isBeneath that `file` begins with `grant`, so cutting by length
    // is enough: "/a/pics" and "/a/pics/x/y.png" leave "/x/y.png". The leading slash must go too,
    // as the name is to be taken from the open folder.
    std::string relative = file.string().substr(grant.string().size());
    while (!relative.empty() && relative.front() == '/')
        relative.erase(0, 1);
    return readCapped(render::openBeneath(folder.get(), relative), limit);
}
}

std::optional<AssetURL> AssetURL::parse(std::string_view text)
{
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return std::nullopt;
    AssetURL url;
    url.scheme = lowered(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (std::size_t hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        std::size_t end = rest.find_first_of("/?");
        std::string_view authority = rest.substr(0, end);
        // User information and a port are refused outright, so the host is the whole authority and
        // can be compared as it is.
        if (authority.find_first_of("@:") != std::string_view::npos)
            return std::nullopt;
        url.host = lowered(authority);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    }
    std::size_t question = rest.find('?');
    std::string_view path = rest.substr(0, question);
    if (question != std::string_view::npos)
        url.query = std::string(rest.substr(question + 1));
    auto decodedPath = percentDecodedBytes(path);
    // A zero byte would end the path early once it is handed to a system call as a C string.
    if (!decodedPath || decodedPath->find('\0') != std::string::npos)
        return std::nullopt;
    url.path = std::move(*decodedPath);
    return url;
}

// The first item with the wanted name decides, and later ones of that name are not looked at.
// Names are decoded before they are compared, and one that cannot be decoded is passed over.
std::optional<std::string> AssetURL::queryItem(std::string_view name) const
{
    if (!query)
        return std::nullopt;
    std::string_view rest = *query;
    while (true) {
        std::size_t amp = rest.find('&');
        std::string_view item = rest.substr(0, amp);
        std::size_t equals = item.find('=');
        auto itemName = percentDecodedBytes(item.substr(0, equals));
        if (itemName && *itemName == name) {
            // A name without "=" has no value, which is not the same as an empty one.
            if (equals == std::string_view::npos)
                return std::nullopt;
            return percentDecodedBytes(item.substr(equals + 1));
        }
        if (amp == std::string_view::npos)
            return std::nullopt;
        rest.remove_prefix(amp + 1);
    }
}

std::vector<std::pair<std::string, std::string>> AssetResponse::headers() const
{
    return {
        { "Content-Type", contentType },
        { "Content-Length", std::to_string(body.size()) },
        { "Cache-Control", "no-cache" },
    };
}

AssetSchemeHandler::AssetSchemeHandler(const fs::path& root)
    : root_(resolvedIfPossible(root))
{
}

std::unique_ptr<AssetSchemeHandler> AssetSchemeHandler::bundled()
{
    auto web = RenderResources::webRoot();
    if (!web)
        return nullptr;
    return std::make_unique<AssetSchemeHandler>(*web);
}

// Compares text only, so both paths must be resolved beforehand. The added slash keeps
// "/a/pics2/x.png" from counting as beneath "/a/pics". The folder itself is not beneath itself,
// and an empty grant holds nothing.
bool AssetSchemeHandler::isBeneath(const fs::path& file, const fs::path& grant)
{
    std::string prefix = grant.string();
    if (prefix.empty())
        return false;
    if (prefix.back() != '/')
        prefix += '/';
    std::string path = file.string();
    return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0;
}

std::optional<fs::path> AssetSchemeHandler::fileURL(std::string_view requestURL, const fs::path& root)
{
    auto url = AssetURL::parse(requestURL);
    if (!url || url->scheme != scheme || url->host != host)
        return std::nullopt;
    if (url->path.size() <= 1 || url->path.front() != '/')
        return std::nullopt;
    std::string_view relative = std::string_view(url->path).substr(1);
    std::size_t start = 0;
    while (true) {
        std::size_t slash = relative.find('/', start);
        std::string_view piece = relative.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // The path is already decoded here, so an encoded ".." is caught as well. Refusing empty
        // pieces also stops a second leading slash, which would make the relative part absolute
        // and so replace the base when the two are joined.
        if (piece.empty() || piece == "." || piece == "..")
            return std::nullopt;
        if (slash == std::string_view::npos)
            break;
        start = slash + 1;
    }
    fs::path base = resolvedIfPossible(root);
    // Links are resolved before the comparison: one inside the root that points out of it is
    // refused, and one that stays inside is followed.
    auto file = resolved(base / fs::path(std::string(relative)));
    if (!file || !isBeneath(*file, base) || !isRegularFile(*file))
        return std::nullopt;
    return file;
}

// Only works out which file is meant. It neither touches the disk nor checks a permission, and the
// result may lie anywhere, since the source can be absolute or hold "..". localImage decides
// whether it may be read.
std::optional<fs::path> AssetSchemeHandler::localImageURL(std::string_view requestURL, const fs::path& document)
{
    auto url = AssetURL::parse(requestURL);
    if (!url || url->scheme != scheme || url->host != documentHost || url->path != "/image")
        return std::nullopt;
    auto value = url->queryItem("p");
    if (!value)
        return std::nullopt;
    // The value is decoded twice: queryItem undid the encoding of the request, and what remains is
    // the source with an encoding of its own. "a%2520b.png%3Fv" becomes "a%20b.png?v", is cut to
    // "a%20b.png" and ends as "a b.png". Cutting before the second decoding keeps an encoded "?"
    // in a file name.
    std::string source = value->substr(0, value->find_first_of("?#"));
    auto decoded = percentDecodedBytes(source);
    if (!decoded || decoded->empty() || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    fs::path file = decoded->front() == '/' ? fs::path(*decoded) : document.parent_path() / *decoded;
    file = file.lexically_normal();
    std::string extension = lowered(extensionOf(file));
    if (std::find(imageExtensions.begin(), imageExtensions.end(), extension) == imageExtensions.end())
        return std::nullopt;
    return file;
}

// Takes the extension without its dot. The types fixed here do not depend on the type database of
// the system, which is asked only about other extensions.
std::string AssetSchemeHandler::mimeType(std::string_view extension)
{
    std::string lower = lowered(extension);
    if (lower == "html")
        return "text/html; charset=utf-8";
    if (lower == "css")
        return "text/css; charset=utf-8";
    if (lower == "js" || lower == "mjs")
        return "text/javascript; charset=utf-8";
    if (lower == "json")
        return "application/json";
    if (lower == "svg")
        return "image/svg+xml";
    if (lower.empty())
        return "application/octet-stream";
    // The guess rests on a made-up name alone, with no data given. An uncertain guess is dropped
    // for the general binary type.
    std::string name = "file." + std::string(extension);
    gboolean uncertain = FALSE;
    char* guessed = g_content_type_guess(name.c_str(), nullptr, 0, &uncertain);
    std::string result = "application/octet-stream";
    if (guessed) {
        char* mime = g_content_type_get_mime_type(guessed);
        if (mime && !uncertain)
            result = mime;
        g_free(mime);
        g_free(guessed);
    }
    return result;
}

namespace {

// Paths are relative to the root. Only these pages have their image policy replaced and are
// counted in pagesServed_.
bool followsImagePolicy(std::string_view relativePath)
{
    return relativePath == "reader.html" || relativePath == "editor.html";
}

}

// Works on its own copy of the bytes. The cache keeps the page as read, so a change of
// blocksRemoteImages takes effect on the next request without reading the file again.
std::string AssetSchemeHandler::pageBytes(std::string_view relativePath, std::string bytes, bool blocksRemoteImages)
{
    if (!blocksRemoteImages || !followsImagePolicy(relativePath))
        return bytes;
    if (!g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr))
        return bytes;
    std::string result;
    std::size_t from = 0;
    while (true) {
        // Copies the stretch before each match, then the closed policy, and goes on after the
        // match. Without a match the result equals the input.
        std::size_t at = bytes.find(openImagePolicy, from);
        if (at == std::string::npos)
            break;
        result.append(bytes, from, at - from);
        result += closedImagePolicy;
        from = at + openImagePolicy.size();
    }
    result.append(bytes, from, std::string::npos);
    return result;
}

AssetAnswer AssetSchemeHandler::pageResource(std::string_view requestURL)
{
    auto file = fileURL(requestURL, root_);
    if (!file) {
        refusedURLs_.emplace_back(requestURL);
        return AssetFailure::fileDoesNotExist;
    }
    // The extra 1 skips the slash after the root: "/web" and "/web/js/a.js" give "js/a.js", the
    // key of the cache.
    std::string relative = file->string().substr(root_.string().size() + 1);
    auto cached = cache_.find(relative);
    // Only a successful read is kept, so a failed one is tried again at the next request. A cached
    // file is served as first read, though fileURL still requires it to exist.
    if (cached == cache_.end()) {
        // Page resources are ours and small; the image limit bounds them all the same.
        auto bytes = readCapped(*file, imageByteLimit);
        if (!bytes) {
            refusedURLs_.emplace_back(requestURL);
            return AssetFailure::cannotOpenFile;
        }
        cached = cache_.emplace(relative, std::move(*bytes)).first;
    }
    servedPaths_.push_back(relative);
    if (followsImagePolicy(relative))
        ++pagesServed_;
    return AssetResponse { mimeType(extensionOf(*file)), pageBytes(relative, cached->second, blocksRemoteImages) };
}

std::variant<AssetData, AssetFailure> AssetSchemeHandler::localImage(std::string_view requestURL)
{
    if (!documentURL) {
        refusedURLs_.emplace_back(requestURL);
        return AssetFailure::fileDoesNotExist;
    }
    auto image = localImageURL(requestURL, *documentURL);
    if (!image) {
        refusedURLs_.emplace_back(requestURL);
        return AssetFailure::fileDoesNotExist;
    }
    // Without a callback there is no grant, and the image is denied. The callback is given the
    // path before its links are resolved.
    std::optional<fs::path> grant = localImageAccess ? localImageAccess(*image) : std::nullopt;
    if (!grant) {
        deniedLocalImages_.push_back(*image);
        if (onLocalImageDenied)
            onLocalImageDenied();
        return AssetFailure::noPermissionsToReadFile;
    }
    // Both sides resolved, so neither "..", an absolute source nor a symbolic link can lead out
    // of the grant; the file is then opened from the grant without following any link.
    auto file = resolved(*image);
    auto grantFolder = resolved(*grant);
    std::optional<std::string> bytes;
    // If the image or the grant folder no longer exists, its resolved path is empty, `bytes` stays
    // unset, and the request ends as a file that cannot be opened.
    if (file && grantFolder && isBeneath(*file, *grantFolder))
        bytes = readBeneath(*grantFolder, *file, imageByteLimit);
    if (!bytes) {
        refusedURLs_.emplace_back(requestURL);
        return AssetFailure::cannotOpenFile;
    }
    servedLocalImages_.push_back(*image);
    // The type follows the file finally reached: a link "a.png" to "b.webp" is served with the
    // type for "webp".
    return AssetData { std::move(*bytes), mimeType(extensionOf(*file)) };
}

// Reads from disk even when a documentImageLoader is set. A URL that cannot be parsed goes on to
// pageResource, which records and refuses it.
AssetAnswer AssetSchemeHandler::answerNow(std::string_view requestURL)
{
    auto url = AssetURL::parse(requestURL);
    if (url && url->host == documentHost) {
        auto image = localImage(requestURL);
        if (auto* failure = std::get_if<AssetFailure>(&image))
            return *failure;
        auto& data = std::get<AssetData>(image);
        return AssetResponse { std::move(data.type), std::move(data.data) };
    }
    return pageResource(requestURL);
}

// Except for images from the loader, the reply is called before this returns.
void AssetSchemeHandler::start(TaskID task, std::string_view requestURL, Reply reply)
{
    auto url = AssetURL::parse(requestURL);
    if (url && url->host == documentHost && documentImageLoader) {
        loaderImage(task, requestURL, *url, std::move(reply));
        return;
    }
    reply(answerNow(requestURL));
}

void AssetSchemeHandler::stop(TaskID task)
{
    // Only a task still waiting for the loader is noted. Any other would stay in stoppedTasks_, as
    // only the loader's callback takes entries out.
    if (loading_.count(task))
        stoppedTasks_.insert(task);
}

void AssetSchemeHandler::loaderImage(TaskID task, std::string_view requestURL, const AssetURL& url, Reply reply)
{
    // The source goes to the loader decoded once, with its own encoding left in, unlike the path
    // localImageURL makes.
    auto source = url.path == "/image" ? url.queryItem("p") : std::nullopt;
    if (!source || source->empty()) {
        refusedURLs_.emplace_back(requestURL);
        reply(AssetFailure::fileDoesNotExist);
        return;
    }
    // Registered before the loader is called, since the callback that removes the task may run
    // during that call.
    loading_.insert(task);
    std::weak_ptr<bool> alive = alive_;
    documentImageLoader(*source, [this, alive, task, request = std::string(requestURL), reply = std::move(reply)](std::optional<AssetData> loaded) {
        // The handler may be gone when the image arrives, so this test must come before any member
        // is touched.
        if (alive.expired())
            return;
        loading_.erase(task);
        // The erase both asks whether the task was stopped and forgets it. A stopped task gets no
        // reply.
        if (stoppedTasks_.erase(task))
            return;
        // The loader's answer is held to the same size limit as a file. Searching backwards from
        // position 0 tests only the start of the type: "image/png" passes and "text/html" does
        // not.
        if (loaded && loaded->data.size() <= imageByteLimit && loaded->type.rfind("image/", 0) == 0) {
            servedPaths_.emplace_back("doc/image");
            reply(AssetResponse { loaded->type, std::move(loaded->data) });
            return;
        }
        refusedURLs_.push_back(request);
        reply(AssetFailure::cannotOpenFile);
    });
}

}
