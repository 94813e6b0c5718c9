#include "FontConfiguration.h"

#include "FontDigest.h"

#include <PlatformKit/AtomicFile.h>
#include <PlatformKit/XdgPaths.h>

#include <fontconfig/fontconfig.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace ostrel {

namespace {

// A digest is a few kilobytes; anything much larger is not ours.
constexpr off_t largestDigest = 1 << 20;

std::optional<std::string> readSmallFile(const std::filesystem::path& path)
{
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    std::optional<std::string> contents;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size <= largestDigest) {
        std::string bytes(static_cast<size_t>(status.st_size), '\0');
        size_t filled = 0;
        while (filled < bytes.size()) {
            ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
            if (got <= 0)
                break;
            filled += static_cast<size_t>(got);
        }
        if (filled == bytes.size())
            contents = std::move(bytes);
    }
    ::close(descriptor);
    return contents;
}

bool loadDigest(const std::filesystem::path& path, const std::string& environmentKey)
{
    auto text = readSmallFile(path);
    if (!text)
        return false;
    auto digest = FontDigest::parse(*text);
    if (!digest || !digest->current(environmentKey))
        return false;
    FcConfig* config = FcConfigCreate();
    if (!config)
        return false;
    bool loaded = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(digest->configuration().c_str()), FcTrue)
        && FcConfigSetCurrent(config);
    FcConfigDestroy(config);
    return loaded;
}

// The default file (or FONTCONFIG_FILE), with everything it includes; complaints go to stderr
// as they would otherwise. None when fontconfig's own start should rather do it.
FcConfig* loadFull()
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return nullptr;
    bool usable = FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (usable) {
        // Without a cache folder fontconfig's start adds one of its own; leave that case to it.
        FcStrList* caches = FcConfigGetCacheDirs(config);
        usable = caches && FcStrListNext(caches);
        if (caches)
            FcStrListDone(caches);
    }
    if (!usable) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

void writeDigest(FcConfig* full, const std::filesystem::path& path, const std::string& environmentKey)
{
    // Where the cache cannot be written (a read-only home, a file manager's sandbox) every start
    // reads the full configuration, and making a digest (a few times the cost of that read) would
    // be wasted.
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    if (error || ::access(path.parent_path().c_str(), W_OK) != 0)
        return;
    auto digest = FontDigest::make(full, FontDigest::languages(), environmentKey);
    if (!digest)
        return;
    try {
        writeFileAtomically(path, digest->text());
    } catch (const std::exception&) {
    }
}

void load()
{
    auto path = fontDigestPath();
    auto environmentKey = FontDigest::environmentKey();
    if (loadDigest(path, environmentKey))
        return;
    FcConfig* config = loadFull();
    if (!config)
        return;
    // Setting it current builds the font list from the caches and keeps a reference of its own.
    bool current = FcConfigSetCurrent(config);
    if (current)
        writeDigest(config, path, environmentKey);
    FcConfigDestroy(config);
}

}

std::filesystem::path fontDigestPath()
{
    return XdgPaths::cacheFolder() / "thumbnail-fonts";
}

void loadFontConfiguration()
{
    static std::once_flag once;
    std::call_once(once, load);
}

}
