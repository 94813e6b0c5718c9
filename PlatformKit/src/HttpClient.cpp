/*
 * Sends HTTP requests through libcurl and follows redirects itself. send() checks the request,
 * then runs one Shared::transfer() per URL until an answer is not a redirect to follow. A transfer
 * sets up a fresh easy handle, drives it with run() on a pooled multi handle and collects headers
 * and body in an Exchange through curl's callbacks. Open connections stay with the pooled multi
 * handles, while DNS results and TLS sessions are shared through one share handle guarded by
 * mutexes. A failed transfer leaves as an HttpError, coded by codeFor() and worded by describe().
 */
#include <PlatformKit/HttpClient.h>

#include "CurlLibrary.h"
#include "HttpUrlPrivate.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <mutex>
#include <vector>

namespace ostrel {

namespace {

using namespace std::chrono_literals;

// Header blocks beyond this are not a real server's; they count against no body cap, so they
// get their own bound.
constexpr std::size_t maxHeaderBytes = 256 * 1024;
// Limits the idle pool, not the number of parallel requests: a fifth transfer at the same time
// makes its own multi handle, which release() drops if four are already waiting.
constexpr std::size_t maxIdleTransfers = 4;

// unique_ptr skips its deleter for null, and a handle can exist only after the library was loaded,
// so get() does not throw from this deleter or the three below.
struct EasyDeleter {
    void operator()(CURL* easy) const { CurlLibrary::get().easyCleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { CurlLibrary::get().multiCleanup(multi); }
};
struct ShareDeleter {
    void operator()(CURLSH* share) const { CurlLibrary::get().shareCleanup(share); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { CurlLibrary::get().slistFreeAll(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using ShareHandle = std::unique_ptr<CURLSH, ShareDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// Accepts the characters HTTP allows in a method or field name. Spaces, colons and line breaks are
// refused because they would split the request line or the field, and so is empty text.
bool isToken(std::string_view text)
{
    if (text.empty())
        return false;
    for (unsigned char c : text) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
        if (!ok)
            return false;
    }
    return true;
}

// Tab is the one control character let through; a CR or LF would end the line and start another
// field. Bytes from 0x80 up pass, which depends on `c` being unsigned: as negative values they
// would fall below 0x20. An empty value passes too.
bool isFieldValue(std::string_view text)
{
    for (unsigned char c : text) {
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

void checkRequest(const HttpRequest& request)
{
    if (!isToken(request.method))
        throw HttpError(HttpErrorCode::invalidRequest, "HttpClient: invalid request method");
    for (const auto& [name, value] : request.headers.fields()) {
        if (!isToken(name) || !isFieldValue(value))
            throw HttpError(HttpErrorCode::invalidRequest, "HttpClient: invalid header field \"" + name + "\"");
    }
}

// Line endings are stripped at the back because curl hands receiveHeader() each line with its CR
// LF.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// What one transfer collects while curl runs it.
struct Exchange {
    // The body never grows past this, and the subtraction in receiveBody() relies on that.
    std::size_t maxBodyBytes = 0;
    // A HEAD answer declares the length of a body it does not send.
    bool expectsBody = true;
    // Runs on across all header blocks of a transfer: a new status line clears `headers` but not
    // this count.
    std::size_t headerBytes = 0;
    // Set just before a callback returns 0, since curl's own result does not tell why the callback
    // gave up.
    bool tooLarge = false;
    HttpHeaders headers;
    std::string body;
};

// curl calls this once per header line, status lines and the blank line after a block included.
// Any return value other than `length` ends the transfer, which is how both size limits take
// effect.
size_t receiveHeader(char* data, size_t size, size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    size_t length = size * count;
    exchange.headerBytes += length;
    if (exchange.headerBytes > maxHeaderBytes) {
        exchange.tooLarge = true;
        return 0;
    }
    std::string_view line(data, length);
    if (line.starts_with("HTTP/")) {
        // A new status line (after 100 Continue, or a proxy's answer) starts a new header block.
        exchange.headers = {};
        return length;
    }
    auto colon = line.find(':');
    // The blank line that closes a block leaves here; it must still report its length, or curl
    // would abort.
    if (colon == std::string_view::npos)
        return length;
    auto name = trim(line.substr(0, colon));
    auto value = trim(line.substr(colon + 1));
    // Refuses a body by its declared size before any of it arrives: with a limit of 1000, a
    // declared 1001 stops here and 1000 goes on. A value that overflows or is not wholly a number
    // is passed over, and receiveBody() counts the real bytes in any case.
    if (exchange.expectsBody && HttpHeaders::namesEqual(name, "Content-Length")) {
        unsigned long long declared = 0;
        auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), declared);
        if (error == std::errc() && end == value.data() + value.size() && declared > exchange.maxBodyBytes) {
            exchange.tooLarge = true;
            return 0;
        }
    }
    exchange.headers.add(std::string(name), std::string(value));
    return length;
}

size_t receiveBody(char* data, size_t size, size_t count, void* context)
{
    auto& exchange = *static_cast<Exchange*>(context);
    size_t length = size * count;
    // Compares with the room left, because adding the two sizes could overflow. With a limit of 10
    // and 8 bytes held, a piece of 2 fits and a piece of 3 ends the transfer without being stored.
    if (length > exchange.maxBodyBytes - exchange.body.size()) {
        exchange.tooLarge = true;
        return 0;
    }
    exchange.body.append(data, length);
    return length;
}

HttpErrorCode codeFor(CURLcode result, const Exchange& exchange)
{
    // Has to come before the switch: a callback that returned 0 shows up as CURLE_WRITE_ERROR,
    // which would end as `other`.
    if (exchange.tooLarge)
        return HttpErrorCode::tooLarge;
    switch (result) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
        return HttpErrorCode::badUrl;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return HttpErrorCode::nameResolution;
    case CURLE_COULDNT_CONNECT:
        return HttpErrorCode::cannotConnect;
    case CURLE_OPERATION_TIMEDOUT:
        return HttpErrorCode::timedOut;
    case CURLE_SEND_ERROR:
        return HttpErrorCode::sendFailed;
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM:
        return HttpErrorCode::receiveFailed;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
    case CURLE_HTTP2:
        return HttpErrorCode::badResponse;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
        return HttpErrorCode::tls;
    case CURLE_FILESIZE_EXCEEDED:
        return HttpErrorCode::tooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
        return HttpErrorCode::tooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK:
        return HttpErrorCode::cancelled;
    default:
        return HttpErrorCode::other;
    }
}

std::string describe(HttpErrorCode code, const HttpUrl& url, const char* detail)
{
    std::string text;
    switch (code) {
    case HttpErrorCode::nameResolution: text = "could not find the server " + url.host; break;
    case HttpErrorCode::cannotConnect: text = "could not connect to " + url.host; break;
    case HttpErrorCode::timedOut: text = "the request to " + url.host + " timed out"; break;
    case HttpErrorCode::sendFailed: text = "the connection to " + url.host + " broke while sending"; break;
    case HttpErrorCode::receiveFailed: text = "the connection to " + url.host + " broke while receiving"; break;
    case HttpErrorCode::badResponse: text = url.host + " sent an invalid response"; break;
    case HttpErrorCode::tls: text = "could not establish a secure connection to " + url.host; break;
    case HttpErrorCode::tooLarge: text = "the response from " + url.host + " is too large"; break;
    case HttpErrorCode::cancelled: text = "the request was cancelled"; break;
    default: text = "the request to " + url.host + " failed"; break;
    }
    // curl may leave its error text empty, and then no brackets are added. For a response over our
    // limit it would speak of a failed write, which would only mislead.
    if (detail && *detail && code != HttpErrorCode::tooLarge && code != HttpErrorCode::cancelled)
        text += std::string(" (") + detail + ")";
    return "HttpClient: " + text;
}

// 300 and 304 are left out, so send() returns them as ordinary answers even when they carry a
// Location.
bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request to one URL, without following redirects.
struct Hop {
    // This and the next three members refer to send()'s local variables, so a Hop must not outlive
    // the transfer() call it is built for.
    const HttpUrl& url;
    const std::string& method;
    const HttpHeaders& headers;
    const std::string& body;
    // What is left of the whole request's time, not a new allowance for this hop. It must be above
    // zero, because curl takes a timeout of 0 as no limit.
    std::chrono::milliseconds remaining;
    std::optional<std::chrono::milliseconds> idleTimeout;
    std::size_t maxBodyBytes;
};

struct HopResult {
    // A long, because curl writes CURLINFO_RESPONSE_CODE through a pointer to long and the
    // variadic call converts nothing.
    long status = 0;
    HttpHeaders headers;
    std::string body;
};

// The caller has to hold the list until the transfer is over, since curl keeps the pointer and
// makes no copy.
HeaderList headerListFor(const HttpHeaders& headers)
{
    const CurlLibrary& curl = CurlLibrary::get();
    HeaderList list;
    auto append = [&](const std::string& line) {
        // slistAppend copies the line and returns the head of the list, the same pointer from the
        // second call on. Ownership is therefore given up before reset(), which would otherwise
        // free the list it has just been handed. On null the old list is unchanged and still freed
        // by `list`.
        curl_slist* grown = curl.slistAppend(list.get(), line.c_str());
        if (!grown)
            throw HttpError(HttpErrorCode::other, "HttpClient: out of memory");
        (void)list.release();
        list.reset(grown);
    };
    // No "Expect: 100-continue" round trip before a body.
    append("Expect:");
    // curl's own notation: "X-Note;" sends the field with an empty value, whereas "X-Note:" would
    // leave the field out.
    for (const auto& [name, value] : headers.fields())
        append(value.empty() ? name + ";" : name + ": " + value);
    return list;
}

// Sets what follows from the hop and the options; transfer() adds the pointers to its own local
// objects. curl copies the strings passed here, but not the request body.
void configure(CURL* handle, const Hop& hop, const HttpClientOptions& options)
{
    const CurlLibrary& curl = CurlLibrary::get();
    curl.easySetopt(handle, CURLOPT_URL, hop.url.text.c_str());
    curl.easySetopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    // send() follows redirects itself, so that it can check each target, count the hops and drop
    // credentials.
    curl.easySetopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    // Stops curl from using signals for its timeouts, which does not work in a program with
    // several threads.
    curl.easySetopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl.easySetopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks for a certificate that matches the host name; VERIFYPEER alone checks just the chain
    // of trust.
    curl.easySetopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    // This is the lowest version accepted, not the only one: TLS 1.3 can still be negotiated.
    curl.easySetopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (!options.caFile.empty()) {
        curl.easySetopt(handle, CURLOPT_CAINFO, options.caFile.c_str());
        // Clears curl's default certificate folder, so that its authorities are not accepted
        // beside those in caFile.
        curl.easySetopt(handle, CURLOPT_CAPATH, nullptr);
    }
    // A proxy from the environment must not stand between us and our own machine.
    if (hop.url.isLoopback())
        curl.easySetopt(handle, CURLOPT_PROXY, "");
    curl.easySetopt(handle, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl.easySetopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    // Connecting may not take longer than the request has left: with a connect limit of 10 s and
    // 2500 ms remaining, both timeouts become 2500 ms.
    auto connectTimeout = std::min(options.connectTimeout, hop.remaining);
    curl.easySetopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout.count()));
    curl.easySetopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(hop.remaining.count()));
    curl.easySetopt(handle, CURLOPT_HEADERFUNCTION, &receiveHeader);
    curl.easySetopt(handle, CURLOPT_WRITEFUNCTION, &receiveBody);

    // A body given with GET or HEAD is not sent, as the options for it are set in the last branch
    // alone.
    if (hop.method == "GET") {
        curl.easySetopt(handle, CURLOPT_HTTPGET, 1L);
    } else if (hop.method == "HEAD") {
        // Besides sending HEAD, this tells curl not to wait for the body that Content-Length
        // announces.
        curl.easySetopt(handle, CURLOPT_NOBODY, 1L);
    } else {
        // POSTFIELDS below already makes the request a POST. Any other method just replaces the
        // word in the request line and sends its body, even an empty one, the same way.
        if (hop.method != "POST")
            curl.easySetopt(handle, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
        // Without an explicit size curl would measure the body with strlen() and cut it at the
        // first NUL byte.
        curl.easySetopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
        curl.easySetopt(handle, CURLOPT_POSTFIELDS, hop.body.data());
    }
}

// Bytes that have gone either way so far: header and body bytes received, body bytes sent.
curl_off_t bytesMoved(CURL* handle)
{
    const CurlLibrary& curl = CurlLibrary::get();
    curl_off_t received = 0;
    curl_off_t sent = 0;
    long headerBytes = 0;
    curl.easyGetinfo(handle, CURLINFO_SIZE_DOWNLOAD_T, &received);
    curl.easyGetinfo(handle, CURLINFO_SIZE_UPLOAD_T, &sent);
    curl.easyGetinfo(handle, CURLINFO_HEADER_SIZE, &headerBytes);
    return received + sent + headerBytes;
}

// Drives the transfer until it ends; empty when `stop` was triggered first. A stop request
// wakes the poll at once, so cancelling never waits for the network. With an idle limit, a
// transfer that moves no byte for that long ends as timed out.
std::optional<CURLcode> run(CURLM* multi, CURL* handle, const std::stop_token& stop,
    std::optional<std::chrono::milliseconds> idleTimeout)
{
    const CurlLibrary& curl = CurlLibrary::get();
    using Clock = std::chrono::steady_clock;
    // Destroyed on every way out of run(), and its destructor waits for a callback running in
    // another thread. No late wakeup can therefore reach the multi handle once it is back in the
    // pool.
    std::stop_callback wake(stop, [&curl, multi] { curl.multiWakeup(multi); });
    auto lastActivity = Clock::now();
    curl_off_t moved = 0;
    while (true) {
        int running = 0;
        if (curl.multiPerform(multi, &running) != CURLM_OK)
            return CURLE_FAILED_INIT;
        // Looked at before the stop request, so a transfer that finished in this step still gives
        // its result when a stop arrives at the same moment.
        if (!running) {
            // Remains a failure if no completion message for this handle is found.
            CURLcode result = CURLE_FAILED_INIT;
            int queued = 0;
            while (CURLMsg* message = curl.multiInfoRead(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                    result = message->data.result;
            }
            return result;
        }
        if (stop.stop_requested())
            return std::nullopt;
        auto wait = 1000ms;
        if (idleTimeout) {
            auto now = Clock::now();
            // Any change in the count restarts the idle period, measured from when the change is
            // noticed rather than when the bytes moved.
            if (curl_off_t movedNow = bytesMoved(handle); movedNow != moved) {
                moved = movedNow;
                lastActivity = now;
            }
            auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastActivity);
            if (idle >= *idleTimeout)
                return CURLE_OPERATION_TIMEDOUT;
            // Sleeps no longer than the idle limit allows. With a limit of 5000 ms, 4700 ms of
            // silence leave a wait of 300 ms; after 200 ms the remaining 4800 ms are cut to 1000.
            wait = std::clamp(*idleTimeout - idle, 1ms, wait);
        }
        // Returns before the wait is over when a socket is ready, one of curl's own timers is due
        // or multiWakeup() was called.
        if (curl.multiPoll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr) != CURLM_OK)
            return CURLE_FAILED_INIT;
    }
}

}

// What the requests of one client have in common. It sits behind a unique_ptr, so the address
// given to curl as callback context does not depend on where the client object lives.
struct HttpClient::Shared {
    std::once_flag shareMade;
    ShareHandle share;
    // One mutex for each kind of data, indexed by curl's enumerator, so that a DNS lookup need not
    // wait for the TLS session cache.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

    std::mutex idleMutex;
    std::vector<MultiHandle> idle;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* context)
    {
        static_cast<Shared*>(context)->locks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* context)
    {
        static_cast<Shared*>(context)->locks[data].unlock();
    }

    // A multi handle keeps its connections open between requests, so reusing them reuses
    // connections; each is used by one request at a time.
    MultiHandle acquire()
    {
        const CurlLibrary& curl = CurlLibrary::get();
        {
            // The lock ends with this block, so a new multi handle is created without holding up
            // other requests.
            std::lock_guard guard(idleMutex);
            if (!idle.empty()) {
                // Taken from the back: the handle returned last is the likeliest to have
                // connections that are still open.
                auto multi = std::move(idle.back());
                idle.pop_back();
                return multi;
            }
        }
        MultiHandle multi(curl.multiInit());
        if (!multi)
            throw HttpError(HttpErrorCode::other, "HttpClient: out of memory");
        return multi;
    }

    // Made by the first transfer, so that a client made at start-up loads no library.
    CURLSH* sharedHandle()
    {
        // If curl cannot be loaded, the exception leaves the flag unset and the next request
        // enters again. If shareInit() returns null, the flag counts as done, `share` stays empty
        // and later calls throw below as well.
        std::call_once(shareMade, [this] {
            const CurlLibrary& curl = CurlLibrary::get();
            ShareHandle made(curl.shareInit());
            if (!made)
                return;
            CURLSH* handle = made.get();
            curl.shareSetopt(handle, CURLSHOPT_LOCKFUNC, &Shared::lock);
            curl.shareSetopt(handle, CURLSHOPT_UNLOCKFUNC, &Shared::unlock);
            curl.shareSetopt(handle, CURLSHOPT_USERDATA, this);
            curl.shareSetopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
            curl.shareSetopt(handle, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
            share = std::move(made);
        });
        if (!share)
            throw HttpError(HttpErrorCode::other, "HttpClient: out of memory");
        return share.get();
    }

    HopResult transfer(const Hop& hop, const HttpClientOptions& options, const std::stop_token& stop);

    void release(MultiHandle multi)
    {
        std::lock_guard guard(idleMutex);
        // When the pool is full, `multi` is destroyed on return and its connections close with it.
        if (idle.size() < maxIdleTransfers)
            idle.push_back(std::move(multi));
    }
};

HttpClient::HttpClient(HttpClientOptions options)
    : m_options(std::move(options))
    , m_shared(std::make_unique<Shared>())
{
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request, std::stop_token stop) const
{
    checkRequest(request);
    HttpUrl url = checkedHttpUrl(request.url);
    // One deadline for the whole chain of redirects: with a timeout of 30 s and a first hop of 12
    // s, the second gets 18 s. The idle limit starts afresh with each hop.
    auto deadline = std::chrono::steady_clock::now() + request.timeout;

    // Working copies, because a redirect may change the method, drop the body or remove headers
    // while the caller's request stays as it is.
    std::string method = request.method;
    HttpHeaders headers = request.headers;
    std::string body = request.body;
    int redirects = 0;

    while (true) {
        if (stop.stop_requested())
            throw HttpError(HttpErrorCode::cancelled, describe(HttpErrorCode::cancelled, url, nullptr));
        auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // The cast drops fractions, so less than 1 ms left counts as expired and curl is never
        // given 0.
        if (remaining <= 0ms)
            throw HttpError(HttpErrorCode::timedOut, describe(HttpErrorCode::timedOut, url, nullptr));

        HopResult result = m_shared->transfer(
            Hop { url, method, headers, body, remaining, request.idleTimeout, request.maxResponseBytes }, m_options, stop);
        auto location = result.headers.value("Location");
        // A redirect status without a Location cannot be followed and is returned to the caller as
        // it is.
        if (!isRedirect(result.status) || !location) {
            HttpResponse response;
            response.status = static_cast<int>(result.status);
            response.headers = std::move(result.headers);
            response.body = std::move(result.body);
            response.url = url.text;
            return response;
        }

        // With a limit of 5 the sixth redirect throws; with 0 the first one does.
        if (++redirects > m_options.maxRedirects)
            throw HttpError(HttpErrorCode::tooManyRedirects, "HttpClient: too many redirects from " + url.host);
        HttpUrl next = checkedRedirect(url, *location);
        // Works in both directions: a step from http to https is refused as well.
        if (m_options.redirectsKeepScheme && next.scheme != url.scheme)
            throw HttpError(HttpErrorCode::insecureUrl, "HttpClient: redirect to another scheme refused: " + next.text);
        // A POST answered with 301, 302 or 303 goes on as a GET without a body; a PUT answered
        // with 307 stays a PUT and sends its body again. HEAD remains HEAD throughout.
        bool keepsBody = result.status == 307 || result.status == 308 || method == "GET" || method == "HEAD";
        if (!keepsBody) {
            method = "GET";
            body.clear();
            headers.remove("Content-Type");
            headers.remove("Content-Length");
        }
        // Compared with the hop just made, not with the first URL. Headers removed here do not
        // come back if a later redirect returns to the first server.
        if (next.origin != url.origin) {
            // Credentials meant for one server are never handed to another.
            headers.remove("Authorization");
            headers.remove("Cookie");
        }
        // Done last, as the checks above still need the old URL.
        url = std::move(next);
    }
}

// Runs one hop from start to finish. The easy handle is new each time, so no option of an earlier
// request carries over; reuse happens through the multi and share handles.
HopResult HttpClient::Shared::transfer(const Hop& hop, const HttpClientOptions& options, const std::stop_token& stop)
{
    const CurlLibrary& curl = CurlLibrary::get();
    CURLSH* shared = sharedHandle();
    EasyHandle easy(curl.easyInit());
    if (!easy)
        throw HttpError(HttpErrorCode::other, "HttpClient: out of memory");
    CURL* handle = easy.get();
    Exchange exchange;
    exchange.maxBodyBytes = hop.maxBodyBytes;
    exchange.expectsBody = hop.method != "HEAD";
    char errorText[CURL_ERROR_SIZE] = {};

    configure(handle, hop, options);
    curl.easySetopt(handle, CURLOPT_SHARE, shared);
    curl.easySetopt(handle, CURLOPT_ERRORBUFFER, errorText);
    curl.easySetopt(handle, CURLOPT_HEADERDATA, &exchange);
    curl.easySetopt(handle, CURLOPT_WRITEDATA, &exchange);
    HeaderList headerList = headerListFor(hop.headers);
    curl.easySetopt(handle, CURLOPT_HTTPHEADER, headerList.get());

    MultiHandle multi = acquire();
    // On failure the multi handle is destroyed by the throw and does not go back to the pool.
    if (curl.multiAddHandle(multi.get(), handle) != CURLM_OK)
        throw HttpError(HttpErrorCode::other, "HttpClient: could not start the transfer");
    std::optional<CURLcode> result = run(multi.get(), handle, stop, hop.idleTimeout);
    // The easy handle must be out before another request takes the multi handle from the pool, and
    // before it is itself cleaned up. The connection stays behind in the multi handle.
    curl.multiRemoveHandle(multi.get(), handle);
    release(std::move(multi));

    if (!result)
        throw HttpError(HttpErrorCode::cancelled, describe(HttpErrorCode::cancelled, hop.url, nullptr));
    // The flag is checked beside curl's result, so a response cut short by a limit is not returned
    // as complete.
    if (*result != CURLE_OK || exchange.tooLarge) {
        auto code = codeFor(*result, exchange);
        throw HttpError(code, describe(code, hop.url, errorText));
    }
    HopResult hopResult;
    curl.easyGetinfo(handle, CURLINFO_RESPONSE_CODE, &hopResult.status);
    hopResult.headers = std::move(exchange.headers);
    hopResult.body = std::move(exchange.body);
    return hopResult;
}

}
