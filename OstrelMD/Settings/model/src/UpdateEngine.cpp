/*
 * Runs the update cycle: fetches the feed, picks a release above the current version, and
 * downloads a release to disk once its signature holds. A check enters at checkForUpdates, from a
 * timer or a caller, runs fetchNewest with its request on a worker, and comes back through
 * finishCheck, which stores the date, plans the next check and calls onReport and onChange.
 * m_check is set while a check is in flight and keeps a second one out. No check starts before
 * start has been called. download is a separate path that leaves the check's state alone.
 */
#include <Settings/UpdateEngine.h>

#include <PlatformKit/AtomicFile.h>
#include <PlatformKit/HttpError.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/WorkerPool.h>

#include <glib.h>

#include <algorithm>

namespace ostrel {

namespace {

// Lower-cases the scheme, so "HTTPS" and "https" compare equal. Text without "://" gives an empty
// string, which isAllowedURL refuses because it matches neither scheme.
std::string schemeOf(std::string_view url)
{
    auto colon = url.find("://");
    if (colon == std::string_view::npos)
        return {};
    std::string scheme(url.substr(0, colon));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

// One exchange with the feed or download server: a response only when it ends at 200 under
// the scheme it started with.
HttpResponse fetch(std::shared_ptr<const HttpClient> client, std::string url, std::size_t maximumBytes,
    Duration timeout, std::stop_token stop)
{
    HttpRequest request;
    request.url = url;
    request.maxResponseBytes = maximumBytes;
    request.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(timeout);
    auto response = client->send(request, stop);
    if (response.status != 200)
        throw UpdateError("The update server answered with status " + std::to_string(response.status) + ".");
    return response;
}

// The specific types are caught before std::exception, which would otherwise take those derived
// from it and lose their wording.
std::string messageOf(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const UpdateError& error) {
        return error.what();
    } catch (const HttpError& error) {
        if (error.code() == HttpErrorCode::timedOut)
            return "The update server did not answer in time.";
        if (error.code() == HttpErrorCode::tooLarge)
            return "The update server sent more than expected.";
        if (error.code() == HttpErrorCode::insecureUrl)
            return "The update server sent the request elsewhere.";
        return std::string("The update server could not be reached: ") + error.what();
    } catch (const Cancelled&) {
        // checkForUpdates requests a stop when the time limit passes, so a cancelled check is
        // worded as a timeout.
        return "The update server did not answer in time.";
    } catch (const std::exception& error) {
        return error.what();
    }
}

// Takes its arguments by value because the coroutine is suspended during the fetch, when a
// caller's strings may already be gone. An empty result means the feed was read but offers nothing
// newer; an unreadable feed throws.
Task<std::optional<AppcastItem>> fetchNewest(std::shared_ptr<const HttpClient> client, std::string url,
    std::string currentVersion)
{
    auto response = co_await onWorker(WorkerPool::shared(), fetch, client, url, UpdateEngine::maximumFeedBytes,
        UpdateEngine::checkTimeout);
    auto feed = AppcastFeed::parse(response.body);
    if (!feed)
        throw UpdateError("The update feed could not be read.");
    co_return feed->newestAbove(currentVersion);
}

// The download's file name: the address's last segment when it is a plain name.
std::string downloadName(const AppcastItem& item)
{
    std::string_view url(item.url);
    if (auto end = url.find_first_of("?#"); end != std::string_view::npos)
        url = url.substr(0, end);
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole text is the name.
    // "a/App-130.zst" gives "App-130.zst".
    auto name = url.substr(url.rfind('/') + 1);
    bool plain = !name.empty() && name.size() <= 200 && name.front() != '.'
        && std::all_of(name.begin(), name.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == '+';
           });
    if (plain)
        return std::string(name);
    return "OstrelMD-" + item.displayVersion + ".update";
}

}

UpdateEngine::UpdateEngine(Settings& settings, Clock& clock, HttpClientOptions httpOptions, Configuration configuration)
    : m_settings(settings)
    , m_clock(clock)
    , m_client([&httpOptions] {
        // Changes the parameter's own copy, not the caller's options. A redirect from https to
        // http then fails, so a scheme accepted for the first address holds for the whole
        // exchange.
        httpOptions.redirectsKeepScheme = true;
        return std::make_shared<HttpClient>(httpOptions);
    }())
    , m_configuration(std::move(configuration))
{
}

// The completion of a running check can arrive after the engine is gone. It looks at m_alive
// before touching the engine, so the flag is cleared before the stop is requested.
UpdateEngine::~UpdateEngine()
{
    *m_alive = false;
    if (m_check)
        m_check->request_stop();
}

bool UpdateEngine::isAllowedURL(std::string_view url)
{
    auto scheme = schemeOf(url);
    if (scheme == "https")
        return url.size() > 8;
    if (scheme != "http")
        return false;
    auto rest = url.substr(7);
    auto hostEnd = rest.find_first_of("/?#");
    auto authority = rest.substr(0, hostEnd);
    if (authority.find('@') != std::string_view::npos)
        return false;
    // Cuts off the port: "localhost:8080" becomes "localhost". A bracketed IPv6 host contains
    // colons itself, so it is cut after the "]".
    auto host = authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1) : authority.substr(0, authority.rfind(':'));
    return host == "localhost" || host == "[::1]" || host.starts_with("127.");
}

void UpdateEngine::start()
{
    if (m_started)
        return;
    m_started = true;
    m_canCheck.set(true);
    scheduleNextCheck();
    if (onChange)
        onChange();
}

bool UpdateEngine::checksAutomatically() const
{
    return m_settings.boolValue(checksAutomaticallyKey, false);
}

void UpdateEngine::setChecksAutomatically(bool on)
{
    if (on == checksAutomatically())
        return;
    m_settings.setBool(checksAutomaticallyKey, on);
    scheduleNextCheck();
    if (onChange)
        onChange();
}

bool UpdateEngine::downloadsAutomatically() const
{
    return allowsAutomaticDownloads() && m_settings.boolValue(downloadsAutomaticallyKey, false);
}

void UpdateEngine::setDownloadsAutomatically(bool on)
{
    if (!allowsAutomaticDownloads() || on == downloadsAutomatically())
        return;
    m_settings.setBool(downloadsAutomaticallyKey, on);
    if (onChange)
        onChange();
}

std::optional<Date> UpdateEngine::lastCheck() const
{
    // Tells "never checked" apart from a stored 0, which would read as the epoch.
    if (!m_settings.contains(lastCheckKey))
        return std::nullopt;
    return Date(std::chrono::seconds(m_settings.intValue(lastCheckKey, 0)));
}

// Replaces the pending timer, so at most one waits. With an interval of 24 hours, a check 10 hours
// ago gives a delay of 14 hours; one 30 hours ago gives minus 6, and firstCheckDelay wins.
void UpdateEngine::scheduleNextCheck()
{
    m_nextCheck.cancel();
    if (!m_started || !checksAutomatically())
        return;
    Duration delay = firstCheckDelay;
    if (auto last = lastCheck()) {
        auto since = std::chrono::duration_cast<Duration>(m_clock.date() - *last);
        delay = std::max(firstCheckDelay, checkInterval - since);
    }
    m_nextCheck = m_clock.schedule(delay, [this] { checkForUpdates(/*userInitiated=*/false); });
}

// A call during a running check is dropped, even one from the user.
void UpdateEngine::checkForUpdates(bool userInitiated)
{
    if (!m_started || m_check)
        return;
    m_canCheck.set(false);
    if (onChange)
        onChange();
    auto task = fetchNewest(m_client, m_configuration.feedURL, m_configuration.currentVersion);
    m_check = startDetached(std::move(task), [this, alive = std::weak_ptr<bool>(m_alive), userInitiated](Outcome<std::optional<AppcastItem>> outcome) {
        if (auto living = alive.lock(); !living || !*living)
            return;
        UpdateCheckReport report;
        report.userInitiated = userInitiated;
        if (outcome.hasValue()) {
            report.item = outcome.value();
            report.kind = report.item ? UpdateCheckReport::Kind::found : UpdateCheckReport::Kind::none;
        } else {
            report.kind = UpdateCheckReport::Kind::failed;
            report.message = messageOf(outcome.error());
        }
        finishCheck(std::move(report));
    });
    // Runs on the engine's clock, next to the request's own timeout in fetch. The stop ends the
    // task, whose completion then reports the failure.
    m_checkTimeout = m_clock.schedule(checkTimeout, [this] {
        if (m_check)
            m_check->request_stop();
    });
}

void UpdateEngine::finishCheck(UpdateCheckReport report)
{
    // Cleared before the callbacks, so that a handler can start a new check from within its
    // report.
    m_check.reset();
    m_checkTimeout.cancel();
    // A failed check leaves the old date in place, so the next delay still counts from the last
    // success.
    if (report.kind != UpdateCheckReport::Kind::failed)
        m_settings.setInt(lastCheckKey, std::chrono::duration_cast<std::chrono::seconds>(m_clock.date().time_since_epoch()).count());
    else
        Logger(LogCategory::app).error("Update check failed: %{public}s", report.message);
    m_canCheck.set(m_started);
    scheduleNextCheck();
    if (onReport)
        onReport(report);
    if (onChange)
        onChange();
}

Task<std::filesystem::path> UpdateEngine::download(AppcastItem item)
{
    if (!isAllowedURL(item.url))
        throw UpdateError("The update’s address is not secure.");
    // A length of 0 means the feed gave no usable size; then only the general maximum applies and
    // the completeness test below is skipped.
    auto limit = item.length > 0 ? std::min<std::size_t>(item.length, maximumDownloadBytes) : maximumDownloadBytes;
    auto key = m_configuration.publicKey;
    auto folder = m_configuration.downloadFolder;
    // Verified on the worker: the bytes never reach the disk unless the signature holds.
    auto job = [client = m_client, item, limit, key, folder](std::stop_token stop) {
        auto response = fetch(client, item.url, limit, downloadTimeout, stop);
        if (item.length > 0 && response.body.size() != item.length)
            throw UpdateError("The downloaded update is incomplete.");
        if (!verifyUpdateSignature(key, response.body, item.signature))
            throw UpdateError("The downloaded update is not signed by Ostrel MD. It was deleted.");
        std::filesystem::create_directories(folder);
        auto target = folder / downloadName(item);
        writeFileAtomically(target, response.body, 0644);
        return target;
    };
    co_return co_await onWorker(WorkerPool::shared(), std::move(job));
}

}
