/*
 * Connects the update engine to what the settings show. The constructor decides once whether this
 * build can check for updates, and creates and starts the engine accordingly. From then on the
 * engine's callbacks drive everything: report() records what a check found, and refresh() copies
 * the engine's state into the observable values. The status text is put together from those
 * values, not from the engine.
 */
#include <Settings/AppUpdater.h>

#include <Settings/RelativeDate.h>
#include <Settings/UpdateSignature.h>

#include <cstdlib>

namespace ostrel {

// An empty value counts as none, which sends feedURL on to build the address from the service and
// product.
std::optional<std::string> AppUpdater::feedBase(const InfoDictionary& info)
{
    auto value = infoValue(info, BuildInfoKeys::updateFeed);
    if (!value || value->empty())
        return std::nullopt;
    return value;
}

// True only outside tests, with build information present and a public key that decodes. The
// constructor relies on that last condition when it unwraps the key.
bool AppUpdater::canRun(const InfoDictionary& info, bool underTests)
{
    if (underTests || info.empty())
        return false;
    auto key = infoValue(info, BuildInfoKeys::updatePublicKey);
    return key && updatePublicKey(*key).has_value();
}

std::optional<std::string> AppUpdater::feedURL(const InfoDictionary& info)
{
    std::optional<std::string> url;
    if (auto base = feedBase(info)) {
        url = base;
    } else {
        auto service = infoValue(info, BuildInfoKeys::serviceURL);
        auto product = infoValue(info, BuildInfoKeys::productID);
        if (!service || service->empty() || !product || product->empty())
            return std::nullopt;
        // The slash is added only when missing, so a service URL with or without one gives the
        // same result; product "abc" ends in "api/public/updates/abc/linux".
        auto joined = *service;
        if (!joined.ends_with('/'))
            joined += '/';
        url = joined + "api/public/updates/" + *product + "/linux";
    }
    // This applies to a configured feed as well as to a joined one. A refused URL is treated like
    // no feed at all.
    if (!UpdateEngine::isAllowedURL(*url))
        return std::nullopt;
    return url;
}

bool AppUpdater::runsUnderTests()
{
    // Being set is enough: even an empty value counts as a test run.
    return std::getenv(testRunVariable) != nullptr;
}

AppUpdater::AppUpdater(Inputs inputs)
    : m_clock(inputs.clock)
    , m_isRunning(canRun(inputs.info, inputs.underTests))
    , m_feedURL(feedURL(inputs.info))
{
    // The engine stays null from here on, which is why the other methods test m_isRunning before
    // they touch it.
    if (!m_isRunning)
        return;
    UpdateEngine::Configuration configuration;
    configuration.feedURL = m_feedURL.value_or("");
    // Both dereferences hold because canRun has already found this key and decoded it.
    configuration.publicKey = *updatePublicKey(*infoValue(inputs.info, BuildInfoKeys::updatePublicKey));
    // The build number is preferred over the version, as this is what gets compared with the
    // versions in the feed.
    configuration.currentVersion = infoValue(inputs.info, BuildInfoKeys::build)
                                       .value_or(infoValue(inputs.info, BuildInfoKeys::version).value_or(""));
    configuration.downloadFolder = inputs.downloadFolder;
    m_engine = std::make_unique<UpdateEngine>(inputs.settings, inputs.clock, std::move(inputs.httpOptions), std::move(configuration));
    // The callbacks are set before start(), so no report or change can be missed. They hold this,
    // so the object must stay where it is while the engine can call them.
    m_engine->onReport = [this](const UpdateCheckReport& checkReport) { report(checkReport); };
    m_engine->onChange = [this] { refresh(); };
    // Without a feed there is nothing to ask: the engine stays unstarted and checks stay off.
    if (m_feedURL)
        m_engine->start();
    refresh();
}

void AppUpdater::refresh()
{
    if (!m_isRunning)
        return;
    canCheck.set(m_engine->canCheckNow().get());
    checksAutomatically.set(m_engine->checksAutomatically());
    downloadsAutomatically.set(m_engine->downloadsAutomatically());
    allowsAutomaticDownloads.set(m_engine->allowsAutomaticDownloads());
    lastCheck.set(m_engine->lastCheck());
}

void AppUpdater::setChecksAutomatically(bool on)
{
    // Setting the value it already has does nothing, so a control that follows the observable
    // can't set off another round of changes.
    if (!m_isRunning || m_engine->checksAutomatically() == on)
        return;
    m_engine->setChecksAutomatically(on);
    refresh();
}

void AppUpdater::setDownloadsAutomatically(bool on)
{
    if (!m_isRunning || m_engine->downloadsAutomatically() == on)
        return;
    m_engine->setDownloadsAutomatically(on);
    refresh();
}

void AppUpdater::checkForUpdates()
{
    if (m_isRunning)
        m_engine->checkForUpdates(/*userInitiated=*/true);
}

void AppUpdater::report(const UpdateCheckReport& checkReport)
{
    // A found report must carry an item, as it is dereferenced here. A failed check changes
    // neither the found item nor the up-to-date mark: a version found earlier is still offered
    // after a later check fails.
    switch (checkReport.kind) {
    case UpdateCheckReport::Kind::found:
        m_foundItem = checkReport.item;
        available.set(checkReport.item->displayVersion);
        upToDate.set(false);
        break;
    case UpdateCheckReport::Kind::none:
        m_foundItem.reset();
        available.set(std::nullopt);
        upToDate.set(true);
        break;
    case UpdateCheckReport::Kind::failed:
        break;
    }
    // The observables are brought up to date before the user's callback runs, so the callback sees
    // the new state.
    refresh();
    if (checkReport.userInitiated && onUserReport)
        onUserReport(checkReport);
}

// The first case that applies wins. A build that can't check comes before a misplaced one, and an
// available version hides the date of the last check. The last sentence is for a known date
// without an up-to-date result.
std::string AppUpdater::statusText(std::optional<InstallLocationProblem> misplaced, const char* locale) const
{
    if (!m_isRunning)
        return "This build doesn’t check for updates.";
    if (misplaced)
        return "Ostrel MD runs from a folder it cannot change: install updates as your system installs software.";
    if (available.get())
        return "Version " + *available.get() + " is available.";
    if (!lastCheck.get())
        return "Not checked for updates yet.";
    auto when = relativeDateText(*lastCheck.get(), m_clock.date(), locale);
    if (upToDate.get())
        return "Up to date. Checked " + when + ".";
    return "Checked for updates " + when + ".";
}

std::string_view AppUpdater::settingsFooter(std::optional<InstallLocationProblem> misplaced) const
{
    // A build that never checks downloads nothing: its updates come as the system's software does.
    if (!m_isRunning)
        return "Install updates as your system installs software.";
    if (misplaced)
        return "Ostrel MD runs from a folder it cannot change: install updates as your system installs software.";
    return "Ostrel MD asks before it installs an update. It downloads the update, checks its signature and hands you the file to install.";
}

}
