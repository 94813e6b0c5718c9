#include <Support/ContactSupportModel.h>
#include <Support/SupportConfig.h>
#include <Support/SupportPassStore.h>
#include <Support/SupportServices.h>
#include <SupportKitTesting/SupportStandIn.h>
#include <SupportKit/SupportError.h>
#include <SupportKit/SupportPassClient.h>

#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>

using namespace ostrel;
using namespace ostrel::testing;
using Kind = ContactSupportModel::Stage::Kind;

namespace {

using std::chrono::system_clock;

// The cast drops the fraction of a second, so 12:00:00.7 becomes 12:00:00. Tests can then compare
// a pass with one read back from its encoded text without depending on how finely that text keeps
// time.
SupportPass passExpiring(system_clock::time_point moment)
{
    return SupportPass { "tok", "ann@example.com", std::chrono::time_point_cast<std::chrono::seconds>(moment) };
}

// The whole program below the window: the model over the network clients and a secret store,
// talking to the stand-in.
struct LiveHarness {
    LiveHarness()
        : settings(clock, folder / "settings.ini")
        , session(HttpClientOptions { standIn.caFile() })
        , config(*SupportConfig::decode(standIn.configJSON()))
    {
    }

    // Reads the stored pass anew on every call, so a later model starts with whatever pass an
    // earlier one left in the secret store.
    std::unique_ptr<ContactSupportModel> makeModel()
    {
        auto sender = SupportPassStore(secrets).currentSender(system_clock::now());
        return std::make_unique<ContactSupportModel>(sender, SupportServices::live(config, session, pool, secrets),
            settings, [] { return std::string("INFO"); });
    }

    // Stages such as editing, confirming and sent all count as settled, so a caller still has to
    // check the stage or the problem to learn how the request ended. Returns false if a minute on
    // the virtual clock passes first.
    bool settle(ContactSupportModel& model)
    {
        return clock.runUntil([&] { return !model.busy() && model.stage().kind != Kind::sending; }, std::chrono::minutes(1));
    }

    // Waits (bounded) for the keyring work queued so far: the pool has one worker.
    void drainKeyring()
    {
        // The latch opens when the worker reaches this job, which is after the earlier ones have
        // returned. With a second worker it could open beside an unfinished write.
        std::latch done(1);
        pool.submit([&](std::stop_token) { done.count_down(); });
        done.wait();
    }

    SupportStandIn standIn;
    TemporaryFolder folder;
    VirtualClock clock;
    Settings settings;
    HttpClient session;
    WorkerPool pool { 1 };
    InMemorySecretStore secrets;
    SupportConfig config;
};

}

TEST(SupportConfig, NeedsThreeUsableMembers)
{
    struct Case {
        const char* json;
        bool usable;
    } cases[] = {
        { R"({"gateway":"https://gw.example.com","tenant":"t","licensing":"https://lic.example.com/x"})", true },
        { R"({"gateway":"https://gw.example.com","tenant":"t","licensing":"https://l.example.com","more":1})", true },
        { R"({"gateway":"http://127.0.0.1:9/","tenant":"","licensing":"http://localhost:9"})", true },
        { R"({"gateway":"https://gw.example.com","licensing":"https://l.example.com"})", false },
        { R"({"gateway":"https://gw.example.com","tenant":7,"licensing":"https://l.example.com"})", false },
        { R"({"gateway":"http://gw.example.com","tenant":"t","licensing":"https://l.example.com"})", false },
        { R"({"gateway":"https://gw.example.com","tenant":"t","licensing":"not a url"})", false },
        { R"(["https://gw.example.com","t","https://l.example.com"])", false },
        { "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(SupportConfig::decode(c.json).has_value(), c.usable);
    }

    TemporaryFolder folder;
    // A missing file and a path that is a folder both give no configuration, and neither may
    // throw.
    EXPECT_FALSE(SupportConfig::fromFile(folder / "missing.json"));
    EXPECT_FALSE(SupportConfig::fromFile(folder.path()));
    auto good = folder.write("support.json", cases[0].json);
    EXPECT_EQ(SupportConfig::fromFile(good), SupportConfig::decode(cases[0].json));
    // JSON allows trailing whitespace, so this is still the valid first case, followed by 102,400
    // spaces. Only its size can be the reason for the refusal.
    auto huge = folder.write("huge.json", std::string(cases[0].json) + std::string(100 * 1024, ' '));
    EXPECT_FALSE(SupportConfig::fromFile(huge));
}

TEST(SupportSender, ComesFromAStoredPassThatStillWorks)
{
    // One moment serves for both making and judging the passes, so the hour on either side of it
    // is exact however long the test takes.
    auto now = system_clock::now();
    auto valid = passExpiring(now + std::chrono::hours(1));
    EXPECT_EQ(SupportSender::fromStoredPass(valid.encode(), now), SupportSender::fromPass(valid));
    EXPECT_EQ(SupportSender::fromPass(valid), (SupportSender { "tok", "ann@example.com", SupportSender::Proof::pass }));
    // An expired pass, unreadable text and no stored text all end in the same empty sender, so a
    // caller needs no separate error path.
    EXPECT_EQ(SupportSender::fromStoredPass(passExpiring(now - std::chrono::hours(1)).encode(), now), SupportSender {});
    EXPECT_EQ(SupportSender::fromStoredPass(std::string("{garbage"), now), SupportSender {});
    EXPECT_EQ(SupportSender::fromStoredPass(std::nullopt, now), SupportSender {});
}

TEST(SupportPassStore, KeepsThePassUnderItsItem)
{
    InMemorySecretStore secrets;
    SupportPassStore store(secrets);
    auto pass = passExpiring(system_clock::now() + std::chrono::hours(1));
    store.keepNow(pass);
    // The names are spelled out here instead of taken from the store's constants. Changing a
    // constant would make passes already stored under the old name unreachable, and this line
    // would show it.
    EXPECT_EQ(secrets.read("org.ostrelmd.OstrelMD.support", "pass"), pass.encode());
    EXPECT_EQ(store.currentSender(system_clock::now()), SupportSender::fromPass(pass));
    store.keepNow(std::nullopt);
    EXPECT_EQ(secrets.count(), 0u);
    // Deleting again with nothing stored has to be harmless.
    store.keepNow(std::nullopt);

    // A keyring that cannot be asked: nothing is thrown, and there is no sender.
    secrets.setFailure(SecretStoreErrorCode::locked);
    store.keepNow(pass);
    store.keepNow(std::nullopt);
    EXPECT_EQ(store.currentSender(system_clock::now()), SupportSender {});
}

// Four workers could run neighbouring jobs at the same time, so the order has to come from the
// store and not from the pool. Twenty rounds queue 40 alternating writes and deletions, and one
// last write follows. If a deletion landed after that write, the final read would find nothing.
TEST(SupportPassStore, QueuedWorkLandsInOrder)
{
    InMemorySecretStore secrets;
    constexpr int threads = 4;
    WorkerPool pool(threads);
    SupportPassStore store(secrets, pool);
    auto pass = passExpiring(system_clock::now() + std::chrono::hours(1));
    for (int round = 0; round < 20; ++round) {
        store.keep(pass);
        store.keep(std::nullopt);
    }
    store.keep(pass);
    // Once every worker is inside one of these, every job queued before them has returned.
    std::latch allInside(threads);
    // Each job holds its worker until all four have arrived, so no worker can take two of them.
    for (int i = 0; i < threads; ++i)
        pool.submit([&](std::stop_token) { allInside.arrive_and_wait(); });
    allInside.wait();
    EXPECT_EQ(secrets.read(SupportPassStore::service, SupportPassStore::account), pass.encode());
}

// Follows one pass through its life with three models over the same harness: the first earns it
// with a code, the second sends with it straight away, and the third finds it revoked.
TEST(SupportLive, WritesConfirmsAndSendsAgainstTheService)
{
    LiveHarness harness;
    auto model = harness.makeModel();
    // Nothing is stored yet, so the first submit has to stop at the code step instead of sending.
    EXPECT_EQ(model->sender(), SupportSender {});
    model->setSubject("Export fails");
    model->setMessage("It fails.");
    model->setEmail("ann@example.com");
    model->startSubmit();
    ASSERT_TRUE(harness.settle(*model));
    ASSERT_EQ(model->stage().kind, Kind::confirming) << model->problem().value_or("");

    model->setCode("000000");
    model->startSubmit();
    ASSERT_TRUE(harness.settle(*model));
    EXPECT_EQ(model->problem(), "That code is wrong or has expired. Send a new one.");

    // Asks the service for a second code, which accounts for the second start request counted
    // below.
    model->startResendCode();
    ASSERT_TRUE(harness.settle(*model));
    model->setCode(SupportStandIn::code);
    model->startSubmit();
    ASSERT_TRUE(harness.settle(*model));
    EXPECT_EQ(model->stage(), ContactSupportModel::Stage::sent("SUP-0001")) << model->problem().value_or("");
    EXPECT_EQ(model->sender().email, "ann@example.com");

    auto tickets = harness.standIn.requests(SupportStandIn::Route::senderTicket);
    // One ticket means that the attempt with the wrong code never got as far as sending the
    // request.
    ASSERT_EQ(tickets.size(), 1u);
    EXPECT_EQ(tickets[0].headers.value("Authorization"), "Bearer pass-1");
    auto starts = harness.standIn.requests(SupportStandIn::Route::start);
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_NE(starts[0].body.find("\"productId\":\"org.ostrelmd.OstrelMD\""), std::string::npos) << starts[0].body;

    // The pass was kept: the next window sends at once with it.
    harness.drainKeyring();
    auto next = harness.makeModel();
    ASSERT_EQ(next->sender(), model->sender());
    next->setSubject("Second");
    next->setMessage("Again.");
    next->startSubmit();
    ASSERT_TRUE(harness.settle(*next));
    EXPECT_EQ(next->stage(), ContactSupportModel::Stage::sent("SUP-0002"));

    // Once the service forgets the pass, it is deleted and a new code is asked for.
    harness.standIn.revoke("pass-1");
    // The store still holds the revoked pass when this model is made, so the refusal can only come
    // from the service during the send. The model then falls back to editing with the address
    // already in the email field.
    auto third = harness.makeModel();
    third->setSubject("Third");
    third->setMessage("Once more.");
    third->startSubmit();
    ASSERT_TRUE(harness.settle(*third));
    EXPECT_EQ(third->stage().kind, Kind::editing);
    EXPECT_EQ(third->email(), "ann@example.com");
    harness.drainKeyring();
    EXPECT_EQ(harness.secrets.count(), 0u);
}

// Destroying the model has to abort its request. The answer is held back for 60 seconds, so a
// worker that is free within 10 cannot have waited for it.
TEST(SupportLive, ClosingEndsTheRequestInFlight)
{
    LiveHarness harness;
    TestHttpResponse slow;
    slow.status = 201;
    slow.body = R"({"reference":"late"})";
    slow.delay = std::chrono::seconds(60);
    harness.standIn.setFault(SupportStandIn::Route::senderTicket, slow);
    // With a stored pass the model skips the code step, and its first request goes to the delayed
    // route.
    SupportPassStore(harness.secrets).keepNow(SupportPass { "pass-x", "ann@example.com", system_clock::now() + std::chrono::hours(1) });

    // A pool of the test's own with a single worker: while the request occupies it, no other job
    // can run.
    WorkerPool pool(1);
    auto sender = SupportPassStore(harness.secrets).currentSender(system_clock::now());
    auto model = std::make_unique<ContactSupportModel>(sender,
        SupportServices::live(harness.config, harness.session, pool, harness.secrets), harness.settings,
        [] { return std::string(); });
    model->setSubject("S");
    model->setMessage("M");
    model->startSubmit();
    // The request has to have reached the service before the model goes away, otherwise the test
    // might only cancel a job that had not started.
    ASSERT_TRUE(harness.standIn.waitForRequests(1));
    model.reset();

    // The only worker is free again long before the answer would have come.
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
    pool.submit([&](std::stop_token) {
        std::lock_guard guard(lock);
        ran = true;
        done.notify_all();
    });
    std::unique_lock guard(lock);
    // The predicate covers a job that ran before this wait began, when its notification would have
    // found nobody waiting.
    EXPECT_TRUE(done.wait_for(guard, std::chrono::seconds(10), [&] { return ran; }));
    guard.unlock();
    // Runs whatever was posted to the main loop before or after the model was destroyed, so a late
    // completion that still used the model would show up here.
    MainLoop::runPending();
    // The subject of the unsent request is still in the settings after closing.
    EXPECT_TRUE(harness.settings.contains("support.subject"));
}

// Calls the service function directly, without a model. Both tokens reach the service, so the
// forged one is turned down there and not beforehand.
TEST(SupportLive, TheAppleExchangeHasOnlyItsServiceCall)
{
    LiveHarness harness;
    auto services = SupportServices::live(harness.config, harness.session, harness.pool, harness.secrets);
    // The outer optional stays empty until the callback has run, which keeps "no answer yet" apart
    // from a failure held in the outcome.
    std::optional<Outcome<SupportPass>> accepted;
    std::optional<Outcome<SupportPass>> refused;
    startDetached(services.confirmApple("apple-token", SupportPassClient::nonce()),
        [&](Outcome<SupportPass> outcome) { accepted.emplace(std::move(outcome)); });
    startDetached(services.confirmApple("forged", SupportPassClient::nonce()),
        [&](Outcome<SupportPass> outcome) { refused.emplace(std::move(outcome)); });
    ASSERT_TRUE(MainLoop::runUntil([&] { return accepted && refused; }));
    ASSERT_TRUE(accepted->hasValue());
    EXPECT_EQ(accepted->value().email, "apple@example.com");
    try {
        // Asking a failed outcome for its value throws the error it holds. If it returns instead,
        // the next line records the failure.
        refused->value();
        ADD_FAILURE() << "a forged token gives no pass";
    } catch (const SupportError& error) {
        EXPECT_EQ(error.code(), SupportError::Code::appleNotAccepted);
    }
    auto requests = harness.standIn.requests(SupportStandIn::Route::apple);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].body.find("\"nonce\":\""), std::string::npos);
}
