/*
 * Loads libcurl at run time and keeps one table of its functions for the process. The first
 * CurlLibrary::get() runs openCurl(), which opens the library, looks up the functions, initialises
 * curl and adjusts SIGPIPE. Later calls get the stored table, or a new HttpError with the stored
 * message.
 */
#include "CurlLibrary.h"

#include <PlatformKit/HttpError.h>

#include <dlfcn.h>

#include <csignal>
#include <optional>
#include <string>

namespace ostrel {

namespace {

constexpr const char* curlLibraryName = "libcurl.so.4";

// Keeps the first name that is not found and lets the remaining lookups go on, so openCurl() needs
// a single check at the end. The pointer type comes from the field, so a name paired with the
// wrong field would still compile and then be called with the wrong signature.
template<typename Function>
void resolveCurlFunction(void* library, const char* name, Function& function, std::string& missing)
{
    function = reinterpret_cast<Function>(::dlsym(library, name));
    if (!function && missing.empty())
        missing = name;
}

CurlLibrary openCurl()
{
    // RTLD_NOW makes unresolved symbols fail here instead of at some later call; RTLD_LOCAL keeps
    // curl's symbols out of the lookups of other libraries.
    void* library = ::dlopen(curlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // Read once, because dlerror() clears its message when asked and a second call would
        // return null.
        const char* reason = ::dlerror();
        throw HttpError(HttpErrorCode::other,
            std::string("HttpClient: libcurl could not be loaded (") + (reason ? reason : curlLibraryName) + ")");
    }
    CurlLibrary curl {};
    std::string missing;
    resolveCurlFunction(library, "curl_global_init", curl.globalInit, missing);
    resolveCurlFunction(library, "curl_easy_init", curl.easyInit, missing);
    resolveCurlFunction(library, "curl_easy_cleanup", curl.easyCleanup, missing);
    resolveCurlFunction(library, "curl_easy_setopt", curl.easySetopt, missing);
    resolveCurlFunction(library, "curl_easy_getinfo", curl.easyGetinfo, missing);
    resolveCurlFunction(library, "curl_multi_init", curl.multiInit, missing);
    resolveCurlFunction(library, "curl_multi_cleanup", curl.multiCleanup, missing);
    resolveCurlFunction(library, "curl_multi_add_handle", curl.multiAddHandle, missing);
    resolveCurlFunction(library, "curl_multi_remove_handle", curl.multiRemoveHandle, missing);
    resolveCurlFunction(library, "curl_multi_perform", curl.multiPerform, missing);
    resolveCurlFunction(library, "curl_multi_poll", curl.multiPoll, missing);
    resolveCurlFunction(library, "curl_multi_wakeup", curl.multiWakeup, missing);
    resolveCurlFunction(library, "curl_multi_info_read", curl.multiInfoRead, missing);
    resolveCurlFunction(library, "curl_share_init", curl.shareInit, missing);
    resolveCurlFunction(library, "curl_share_cleanup", curl.shareCleanup, missing);
    resolveCurlFunction(library, "curl_share_setopt", curl.shareSetopt, missing);
    resolveCurlFunction(library, "curl_slist_append", curl.slistAppend, missing);
    resolveCurlFunction(library, "curl_slist_free_all", curl.slistFreeAll, missing);
    resolveCurlFunction(library, "curl_url", curl.url, missing);
    resolveCurlFunction(library, "curl_url_cleanup", curl.urlCleanup, missing);
    resolveCurlFunction(library, "curl_url_get", curl.urlGet, missing);
    resolveCurlFunction(library, "curl_url_set", curl.urlSet, missing);
    resolveCurlFunction(library, "curl_free", curl.freeString, missing);
    // Has to come before the first call through the table, as a pointer may still be null.
    if (!missing.empty())
        throw HttpError(HttpErrorCode::other, "HttpClient: libcurl lacks " + missing);

    curl.globalInit(CURL_GLOBAL_DEFAULT);
    // A peer closing a TLS connection must not kill the process; GIO makes the same choice.
    struct sigaction current {};
    // Replaces only the default action: a handler the application has installed stays in force.
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        std::signal(SIGPIPE, SIG_IGN);
    return curl;
}

}

const CurlLibrary& CurlLibrary::get()
{
    // A failure is kept, so that every later caller gets the same answer without trying again.
    struct Loaded {
        std::optional<CurlLibrary> library;
        std::string failure;
    };
    // A local static is initialised by one thread while others wait, so two first requests cannot
    // run openCurl() side by side.
    static const Loaded loaded = [] {
        try {
            return Loaded { openCurl(), {} };
        } catch (const HttpError& error) {
            return Loaded { std::nullopt, error.what() };
        }
    }();
    if (!loaded.library)
        throw HttpError(HttpErrorCode::other, loaded.failure);
    return *loaded.library;
}

}
