/*
 * Tests the updater from its settings texts down to real exchanges with a server on loopback. The
 * first tests need no network: they check when the updater may run, which feed it uses and what it
 * tells the user. UpdaterFixture then builds an updater around a test server, a signing key and a
 * test clock; a test routes a feed, starts a check or moves the clock, and waits for the outcome.
 * Time limits and daily checks are reached by advancing that clock instead of waiting in real
 * time.
 */
#include <Settings/AppUpdater.h>
#include <Settings/RelativeDate.h>

#include "SettingsTestSupport.h"
#include "UpdateTestSupport.h"

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TestHttpsServer.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace ostrel;
using namespace ostrel::testing;
using namespace std::chrono_literals;

namespace {

// A usable key is not enough: under tests the updater stays off even with a good one.
TEST(AppUpdater, RunsOnlyWithAWellFormedKeyOutsideTests)
{
    SigningKey key;
    auto good = key.publicKeyBase64();
    struct Case {
        const char* name;
        InfoDictionary info;
        bool underTests;
        bool runs;
    };
    // Keys of 31, 32 and 33 bytes all take 44 base64 characters, so only the decoded length tells
    // them apart. The line break makes 45, which is not a multiple of four.
    const Case cases[] = {
        { "good key", { { "OstrelMDUpdatePublicKey", good } }, false, true },
        { "good key under tests", { { "OstrelMDUpdatePublicKey", good } }, true, false },
        { "empty dictionary", {}, false, false },
        { "no key", { { "OstrelMDVersion", "1.0" } }, false, false },
        { "31 bytes", { { "OstrelMDUpdatePublicKey", key.base64(key.rawPublicKey().substr(1)) } }, false, false },
        { "33 bytes", { { "OstrelMDUpdatePublicKey", key.base64(key.rawPublicKey() + "!") } }, false, false },
        { "line break", { { "OstrelMDUpdatePublicKey", good.substr(0, 10) + "\n" + good.substr(10) } }, false, false },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(AppUpdater::canRun(test.info, test.underTests), test.runs);
    }
}

// The feed entry is used whole, query included. When it is empty or absent, the address is built
// from the service URL and the product ID, and both are needed.
TEST(AppUpdater, FeedURLIsTheEntryWholeOrTheServicesPath)
{
    struct Case {
        InfoDictionary info;
        std::optional<std::string> url;
    };
    // A slash at the end of the service URL is not doubled. Plain http passes for a loopback host,
    // but not when the loopback address is only the user part before "@".
    const Case cases[] = {
        { { { "OstrelMDUpdateFeed", "https://updates.example.org/feed.xml?x=1" } }, "https://updates.example.org/feed.xml?x=1" },
        { { { "OstrelMDUpdateFeed", "" }, { "OstrelMDServiceURL", "https://service.example.org" }, { "OstrelMDProductID", "ostrelmd" } },
            "https://service.example.org/api/public/updates/ostrelmd/linux" },
        { { { "OstrelMDServiceURL", "https://service.example.org/" }, { "OstrelMDProductID", "p" } },
            "https://service.example.org/api/public/updates/p/linux" },
        { { { "OstrelMDUpdateFeed", "http://updates.example.org/feed.xml" } }, std::nullopt },
        { { { "OstrelMDUpdateFeed", "ftp://updates.example.org/feed.xml" } }, std::nullopt },
        { { { "OstrelMDUpdateFeed", "http://127.0.0.1:8080/feed.xml" } }, "http://127.0.0.1:8080/feed.xml" },
        { { { "OstrelMDUpdateFeed", "http://127.0.0.1@evil.example/feed" } }, std::nullopt },
        { { { "OstrelMDServiceURL", "https://service.example.org" } }, std::nullopt },
        { {}, std::nullopt },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.url.value_or("none"));
        EXPECT_EQ(AppUpdater::feedURL(test.info), test.url);
    }
}

// Covers an updater that cannot run and one that can. The order of the texts matters: a place
// where updates cannot be installed outranks an available version, which outranks nothing else
// here.
TEST(AppUpdater, StatusLine)
{
    TestSettings store;
    HttpClientOptions client;
    AppUpdater stopped({ InfoDictionary {}, false, store.settings, store.clock, client, store.folder / "downloads" });
    EXPECT_EQ(stopped.statusText(std::nullopt), "This build doesn’t check for updates.");
    EXPECT_EQ(stopped.statusText(InstallLocationProblem::readOnlyVolume), "This build doesn’t check for updates.");
    // A build that does not check claims no downloads, wherever it runs from.
    for (auto misplaced : { std::optional<InstallLocationProblem> {}, std::optional(InstallLocationProblem::readOnlyVolume) })
        EXPECT_EQ(stopped.settingsFooter(misplaced), "Install updates as your system installs software.");
    EXPECT_FALSE(stopped.canCheck.get());
    EXPECT_TRUE(stopped.allowsAutomaticDownloads.get());
    // Without a running engine the change is dropped and leaves no trace in the settings.
    stopped.setChecksAutomatically(true);
    EXPECT_FALSE(store.settings.contains(UpdateEngine::checksAutomaticallyKey));

    SigningKey key;
    // The key alone makes the updater run; this dictionary has no feed entry.
    InfoDictionary info { { "OstrelMDUpdatePublicKey", key.publicKeyBase64() } };
    AppUpdater running({ info, false, store.settings, store.clock, client, store.folder / "downloads" });
    ASSERT_TRUE(running.isRunning());
    EXPECT_EQ(running.statusText(std::nullopt, "en"), "Not checked for updates yet.");
    EXPECT_EQ(running.settingsFooter(std::nullopt), "Ostrel MD asks before it installs an update. It downloads the update, checks its signature and hands you the file to install.");
    EXPECT_EQ(running.settingsFooter(InstallLocationProblem::translocated), "Ostrel MD runs from a folder it cannot change: install updates as your system installs software.");
    // The values are set by hand, so each text is tested without a check or a server.
    running.available.set("1.3");
    EXPECT_EQ(running.statusText(InstallLocationProblem::translocated), "Ostrel MD runs from a folder it cannot change: install updates as your system installs software.");
    EXPECT_EQ(running.statusText(std::nullopt), "Version 1.3 is available.");
    running.available.set(std::nullopt);
    // Taken from the test clock, so the distance is 3 hours whatever the real time is. The
    // language is passed for the same reason.
    running.lastCheck.set(store.clock.date() - 3h);
    EXPECT_EQ(running.statusText(std::nullopt, "en"), "Checked for updates 3 hours ago.");
    running.upToDate.set(true);
    EXPECT_EQ(running.statusText(std::nullopt, "en"), "Up to date. Checked 3 hours ago.");
}

// A fixed moment stands in for the present. One day back reads "yesterday", not a count of days,
// and no distance at all reads "now".
TEST(RelativeDate, FullWordsAndNamedDays)
{
    Date now = Date(std::chrono::seconds(1'767'225'600));
    EXPECT_EQ(lastCheckText(std::nullopt, now, "en"), "Never");
    EXPECT_EQ(lastCheckText(now - 24h, now, "en"), "yesterday");
    EXPECT_EQ(relativeDateText(now - 5min, now, "en"), "5 minutes ago");
    EXPECT_EQ(relativeDateText(now - 3 * 24h, now, "en"), "3 days ago");
    EXPECT_EQ(relativeDateText(now, now, "en"), "now");
}

// A path that does not exist counts as no problem.
TEST(InstallLocation, TranslocatedReadOnlyOrFine)
{
    TemporaryFolder folder;
    EXPECT_EQ(installLocationProblem(folder.path()), std::nullopt);
    // The folder name must be found in the path as written. Resolving the ".." first would remove
    // it and hide the match.
    EXPECT_EQ(installLocationProblem(folder / "AppTranslocation" / ".."), InstallLocationProblem::translocated);
    EXPECT_EQ(installLocationProblem("/private/var/folders/AppTranslocation/x/OstrelMD"), InstallLocationProblem::translocated);
    EXPECT_EQ(installLocationProblem(folder / "missing"), std::nullopt);
    // Root is exempt from ordinary permission checks, so the result for a directory others cannot
    // write to is expected only for other users.
    if (::geteuid() != 0) {
        EXPECT_EQ(installLocationProblem("/proc/1"), InstallLocationProblem::readOnlyVolume);
    }
}

// The updater against a feed served over HTTPS on loopback.
struct UpdaterFixture : ::testing::Test {
    // The server's certificate comes from its own authority, so the client must be given that file
    // before an updater copies the options.
    UpdaterFixture()
    {
        client.caFile = server.caFile();
    }

    // The version goes in as the build number. With the default of "120" a feed offering 130 has
    // an update and one offering 110 has none. The feed itself must be routed by the test before
    // it checks.
    std::unique_ptr<AppUpdater> makeUpdater(std::string currentVersion = "120")
    {
        InfoDictionary info { { "OstrelMDUpdatePublicKey", key.publicKeyBase64() }, { "OstrelMDBuild", currentVersion },
            { "OstrelMDUpdateFeed", server.url("/feed.xml") } };
        auto updater = std::make_unique<AppUpdater>(AppUpdater::Inputs { info, false, store.settings, store.clock, client,
            store.folder / "downloads" });
        // Collects the reports meant for the user, so automatic checks that succeed leave the list
        // unchanged.
        updater->onUserReport = [this](const UpdateCheckReport& report) { reports.push_back(report); };
        return updater;
    }

    // Also routes the payload, so a download of the offered item works at once. Version "130" is
    // shown as "1.130". The signature is passed in separately and is not checked against the
    // payload here.
    std::string feedOffering(const std::string& version, const std::string& payload, const std::string& signature)
    {
        server.route("/OstrelMD-" + version + ".tar.zst", TestHttpResponse { 200, {}, payload });
        return R"(<?xml version="1.0"?><rss xmlns:u="https://ostrelmd.org/xml-namespaces/update"><channel><item><title>New</title><enclosure url=")"
            + server.url("/OstrelMD-" + version + ".tar.zst") + "\" length=\"" + std::to_string(payload.size())
            + "\" u:version=\"" + version + "\" u:shortVersionString=\"1." + version + "\" u:edSignature=\"" + signature
            + "\"/></item></channel></rss>";
    }

    // Waits for the worker without moving the clock as far as the check's time limit.
    bool waitFor(const std::function<bool()>& done) { return store.clock.runUntil(done, 1s); }
    // The list is never cleared within a test, so the count is the total so far: the second check
    // waits for 2.
    bool waitForReports(std::size_t count)
    {
        return waitFor([&] { return reports.size() >= count; });
    }

    // Each test holds its updater as a local, which is destroyed before these members. The updater
    // relies on that, since it uses the store and its callback writes to the reports.
    TestHttpsServer server;
    SigningKey key;
    TestSettings store;
    HttpClientOptions client;
    std::vector<UpdateCheckReport> reports;
};

TEST_F(UpdaterFixture, ACheckFindsTheNewestReleaseThenNone)
{
    server.route("/feed.xml", TestHttpResponse { 200, {}, feedOffering("130", "payload", key.sign("payload")) });
    auto updater = makeUpdater();
    EXPECT_TRUE(updater->canCheck.get());
    updater->checkForUpdates();
    // Cleared during the call itself, before the worker can answer, so no wait is needed.
    EXPECT_FALSE(updater->canCheck.get());
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports[0].kind, UpdateCheckReport::Kind::found);
    EXPECT_EQ(updater->available.get(), "1.130");
    EXPECT_FALSE(updater->upToDate.get());
    EXPECT_TRUE(updater->canCheck.get());
    // The engine stores the date in whole seconds, so the clock's finer value is cut before
    // comparing.
    EXPECT_EQ(updater->lastCheck.get(), std::chrono::time_point_cast<std::chrono::seconds>(store.clock.date()));

    // 110 is below the current 120. The second check must also clear the version found by the
    // first.
    server.route("/feed.xml", TestHttpResponse { 200, {}, feedOffering("110", "old", key.sign("old")) });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(reports[1].kind, UpdateCheckReport::Kind::none);
    EXPECT_EQ(updater->available.get(), std::nullopt);
    EXPECT_TRUE(updater->upToDate.get());
    EXPECT_EQ(updater->statusText(std::nullopt, "en"), "Up to date. Checked now.");
}

// Each step routes a different answer and checks again with the same updater, which shows that a
// failure does not block the next check.
TEST_F(UpdaterFixture, FailuresAreReportedAndChangeNothing)
{
    // This document does not parse as a feed, so the failure arises after a successful exchange
    // with status 200.
    server.route("/feed.xml", TestHttpResponse { 200, {}, "<!DOCTYPE x [<!ENTITY a 'b'>]><rss/>" });
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports[0].kind, UpdateCheckReport::Kind::failed);
    EXPECT_EQ(reports[0].message, "The update feed could not be read.");
    // Only a check that got an answer sets the date.
    EXPECT_EQ(updater->lastCheck.get(), std::nullopt);

    server.route("/feed.xml", TestHttpResponse { 404, {}, "" });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForReports(2));
    EXPECT_EQ(reports[1].message, "The update server answered with status 404.");

    // A redirect from https to plain http is not followed.
    TestHttpsServer plain({ TestHttpsServer::Scheme::http });
    server.route("/feed.xml", TestHttpResponse { 302, { { "Location", plain.url("/feed.xml") } }, "" });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForReports(3));
    EXPECT_EQ(reports[2].kind, UpdateCheckReport::Kind::failed);
    EXPECT_EQ(reports[2].message, "The update server sent the request elsewhere.");
    // The refusal must come before the second connection. An error raised after contacting the
    // plain server would give a failed report too, but leave a request here.
    EXPECT_TRUE(plain.requests().empty());

    // Within https a redirect is followed.
    server.route("/moved.xml", TestHttpResponse { 200, {}, feedOffering("130", "x", key.sign("x")) });
    // The relative location is resolved against the https server, so the scheme stays the same.
    server.route("/feed.xml", TestHttpResponse { 301, { { "Location", "/moved.xml" } }, "" });
    updater->checkForUpdates();
    ASSERT_TRUE(waitForReports(4));
    EXPECT_EQ(reports[3].kind, UpdateCheckReport::Kind::found);
    EXPECT_TRUE(updater->canCheck.get());
}

TEST_F(UpdaterFixture, AHangingFeedTimesOutOnTheClock)
{
    server.route("/feed.xml", TestHttpResponse { 200, {}, "<rss/>", std::chrono::seconds(30) });
    auto updater = makeUpdater();
    updater->checkForUpdates();
    // The request must have reached the server before the clock moves; otherwise the test could
    // stop a check that never got onto the network.
    ASSERT_TRUE(server.waitForRequests(1));
    // Fires the engine's own timer, which stops the task. The user can check again afterwards.
    store.clock.advance(UpdateEngine::checkTimeout);
    ASSERT_TRUE(waitForReports(1));
    EXPECT_EQ(reports[0].kind, UpdateCheckReport::Kind::failed);
    EXPECT_EQ(reports[0].message, "The update server did not answer in time.");
    EXPECT_TRUE(updater->canCheck.get());
}

// The setter is first given the value that already holds, then a new one. Only the second may
// write the setting and notify the observer.
TEST_F(UpdaterFixture, AutomaticChecksRunDailyAndTheSettersWriteOnlyChanges)
{
    server.route("/feed.xml", TestHttpResponse { 200, {}, feedOffering("110", "old", key.sign("old")) });
    auto updater = makeUpdater();
    EXPECT_FALSE(updater->checksAutomatically.get());
    EXPECT_FALSE(updater->allowsAutomaticDownloads.get());
    int changes = 0;
    // The result is kept in a variable so that the observation lasts for the test.
    auto watching = updater->checksAutomatically.observe([&](bool) { ++changes; });
    updater->setChecksAutomatically(false);
    EXPECT_FALSE(store.settings.contains(UpdateEngine::checksAutomaticallyKey));
    EXPECT_EQ(changes, 0);
    updater->setChecksAutomatically(true);
    EXPECT_TRUE(store.settings.boolValue(UpdateEngine::checksAutomaticallyKey, false));
    EXPECT_EQ(changes, 1);
    // Automatic downloads are not allowed: the setting stays off.
    updater->setDownloadsAutomatically(true);
    EXPECT_FALSE(updater->downloadsAutomatically.get());

    // With no stored date the first automatic check is due after firstCheckDelay.
    store.clock.advance(UpdateEngine::firstCheckDelay);
    // The server sees the request before the check has finished, so canCheck is awaited as well;
    // the date is stored by then.
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 1 && updater->canCheck.get(); }));
    ASSERT_TRUE(updater->lastCheck.get().has_value());
    EXPECT_TRUE(updater->upToDate.get());
    EXPECT_TRUE(reports.empty()); // only checks the user asked for are reported to the user
    store.clock.advance(23h);
    // Gives work that is already due a chance to run, so a check started too early would show up
    // in the count.
    MainLoop::runPending();
    EXPECT_EQ(server.requests().size(), 1u);
    // 23 hours plus this one complete the day since the stored check.
    store.clock.advance(1h);
    ASSERT_TRUE(waitFor([&] { return server.requests().size() == 2 && updater->canCheck.get(); }));
}

// Downloads the same item three times: as offered, with a foreign signature and from an address
// that is not allowed.
TEST_F(UpdaterFixture, ADownloadIsKeptOnlyWhenItsSignatureHolds)
{
    SigningKey stranger;
    server.route("/feed.xml", TestHttpResponse { 200, {}, feedOffering("130", "genuine", key.sign("genuine")) });
    auto updater = makeUpdater();
    updater->checkForUpdates();
    ASSERT_TRUE(waitForReports(1));
    ASSERT_TRUE(updater->foundItem().has_value());

    // The completion writes to a local by reference, so the helper waits for the result before it
    // returns.
    auto download = [&](AppcastItem item) {
        std::optional<Outcome<std::filesystem::path>> result;
        startDetached(updater->engine()->download(std::move(item)), [&](Outcome<std::filesystem::path> outcome) { result = std::move(outcome); });
        EXPECT_TRUE(waitFor([&] { return result.has_value(); }));
        return std::move(*result);
    };
    auto good = download(*updater->foundItem());
    ASSERT_TRUE(good.hasValue());
    std::ifstream file(good.value());
    std::stringstream contents;
    contents << file.rdbuf();
    EXPECT_EQ(contents.str(), "genuine");
    // The name is the last segment of the item's address, which downloadName accepts as plain.
    EXPECT_EQ(good.value().filename(), "OstrelMD-130.tar.zst");

    auto forged = *updater->foundItem();
    // A well-formed signature of the right bytes by another key, so the refusal comes from the
    // verification and not from decoding or length.
    forged.signature = stranger.sign("genuine");
    // Both downloads use the same file name. The first file is removed so that one found later
    // could only come from the refused download.
    std::filesystem::remove(good.value());
    auto refused = download(forged);
    ASSERT_FALSE(refused.hasValue());
    EXPECT_FALSE(std::filesystem::exists(good.value()));
    try {
        std::rethrow_exception(refused.error());
    } catch (const UpdateError& error) {
        EXPECT_STREQ(error.what(), "The downloaded update is not signed by Ostrel MD. It was deleted.");
    }

    auto insecure = *updater->foundItem();
    // Plain http to a host that is not loopback fails in isAllowedURL, before a request is made.
    insecure.url = "http://example.org/OstrelMD-130.tar.zst";
    EXPECT_FALSE(download(insecure).hasValue());
}

}
