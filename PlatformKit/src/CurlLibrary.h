#pragma once

#include <curl/curl.h>

namespace ostrel {

// libcurl, opened when the first request or URL needs it rather than when the program starts:
// curl and the TLS, LDAP and SSH libraries it brings in took a tenth of the instructions the
// application ran before main, and no request is made before the first window is drawn.
// The library stays open for the rest of the process.
struct CurlLibrary {
    decltype(&::curl_global_init) globalInit;
    decltype(&::curl_easy_init) easyInit;
    decltype(&::curl_easy_cleanup) easyCleanup;
    decltype(&::curl_easy_setopt) easySetopt;
    decltype(&::curl_easy_getinfo) easyGetinfo;
    decltype(&::curl_multi_init) multiInit;
    decltype(&::curl_multi_cleanup) multiCleanup;
    decltype(&::curl_multi_add_handle) multiAddHandle;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle;
    decltype(&::curl_multi_perform) multiPerform;
    decltype(&::curl_multi_poll) multiPoll;
    decltype(&::curl_multi_wakeup) multiWakeup;
    decltype(&::curl_multi_info_read) multiInfoRead;
    decltype(&::curl_share_init) shareInit;
    decltype(&::curl_share_cleanup) shareCleanup;
    decltype(&::curl_share_setopt) shareSetopt;
    decltype(&::curl_slist_append) slistAppend;
    decltype(&::curl_slist_free_all) slistFreeAll;
    decltype(&::curl_url) url;
    decltype(&::curl_url_cleanup) urlCleanup;
    decltype(&::curl_url_get) urlGet;
    decltype(&::curl_url_set) urlSet;
    decltype(&::curl_free) freeString;

    // The loaded library, initialised once for the process. Throws HttpError (other) when
    // libcurl cannot be opened or lacks a function; every later call throws the same.
    static const CurlLibrary& get();
};

}
