#include "FontConfiguration.h"

#include <fontconfig/fontconfig.h>

#include <mutex>

namespace ostrel {

namespace {

void load()
{
    FcConfig* config = FcConfigCreate();
    if (!config)
        return;
    // The default file (or FONTCONFIG_FILE), with everything it includes; complaints go to stderr
    // as they would otherwise.
    bool usable = FcConfigParseAndLoad(config, nullptr, FcTrue);
    if (usable) {
        // Without a cache folder fontconfig's start adds one of its own; leave that case to it.
        FcStrList* caches = FcConfigGetCacheDirs(config);
        usable = caches && FcStrListNext(caches);
        if (caches)
            FcStrListDone(caches);
    }
    // Setting it current builds the font list from the caches and keeps a reference of its own.
    if (usable)
        FcConfigSetCurrent(config);
    FcConfigDestroy(config);
}

}

void loadFontConfiguration()
{
    static std::once_flag once;
    std::call_once(once, load);
}

}
