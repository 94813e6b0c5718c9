/*
 * Checks how a pool of access scopes shares open scopes between leases and picks the ones to stop,
 * using callbacks that only log paths. Each test makes a Recorder, builds a pool from its start
 * and stop callbacks, acquires and ends leases, then compares the logs with the pool's open and
 * held counts. The callbacks point back at the Recorder, so it has to be created before the pool
 * and stay where it is while the pool can still call them.
 */
#include <FileAccessKit/ScopeManager.h>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>
#include <vector>

namespace ostrel {
namespace {

// Records what the pool starts and stops; paths in `refused` fail to start.
struct Recorder {
    std::vector<std::string> started;
    std::vector<std::string> stopped;
    std::set<std::string> refused;

    ScopeManager makePool(int softLimit) { return ScopeManager(softLimit, start(), stop()); }

    // A refused path returns false before it is logged, so `started` lists only the scopes that
    // really opened, in order.
    ScopeManager::StartScope start()
    {
        return [this](const std::filesystem::path& path) {
                if (refused.count(path.string()))
                    return false;
                started.push_back(path.string());
                return true;
            };
    }

    ScopeManager::StopScope stop()
    {
        return [this](const std::filesystem::path& path) { stopped.push_back(path.string()); };
    }
};

TEST(ScopeManager, sharesOneScopePerStandardizedPath)
{
    Recorder recorder;
    auto pool = recorder.makePool(256);
    auto first = pool.acquire("/data/docs/a.md");
    // Removing "sub/.." gives "/data/docs/a.md" again, so both leases count as one held path and
    // need a single start.
    auto second = pool.acquire("/data/docs/sub/../a.md");
    EXPECT_TRUE(first.isOpen());
    EXPECT_TRUE(second.isOpen());
    EXPECT_EQ(recorder.started.size(), 1u);
    EXPECT_EQ(pool.openCount(), 1);
    EXPECT_EQ(pool.heldCount(), 1);
    first.end();
    second.end();
    EXPECT_EQ(pool.heldCount(), 0);
    EXPECT_EQ(pool.openCount(), 1) << "an idle scope stays open";
    EXPECT_TRUE(recorder.stopped.empty());
}

TEST(ScopeManager, trimsTheLeastRecentlyUsedIdleScope)
{
    Recorder recorder;
    auto pool = recorder.makePool(2);
    pool.acquire("/a").end();
    pool.acquire("/b").end();
    // Opening /c makes three scopes against a limit of 2. /a and /b are both idle, and /a was used
    // longer ago, so it is the one stopped.
    auto c = pool.acquire("/c");
    EXPECT_EQ(recorder.stopped, std::vector<std::string> { "/a" });
    EXPECT_EQ(recorder.started, (std::vector<std::string> { "/a", "/b", "/c" }));
    EXPECT_EQ(pool.openCount(), 2);

    // Using B again makes C the older one.
    pool.acquire("/b").end();
    // Ending a lease also counts as use: /c was acquired before /b was reused but ended after it,
    // so /d pushes out /b and /c stays open.
    c.end();
    pool.acquire("/d").end();
    EXPECT_EQ(recorder.stopped, (std::vector<std::string> { "/a", "/b" }));
}

TEST(ScopeManager, neverStopsHeldScopes)
{
    Recorder recorder;
    auto pool = recorder.makePool(1);
    auto a = pool.acquire("/a");
    // The limit is soft: two held scopes stay open although it is 1.
    auto b = pool.acquire("/b");
    EXPECT_EQ(pool.openCount(), 2);
    EXPECT_TRUE(recorder.stopped.empty());

    pool.setSoftLimit(0);
    EXPECT_EQ(pool.softLimit(), 0);
    EXPECT_TRUE(recorder.stopped.empty()) << "a new limit closes nothing at once";
    // With the limit at 0, /a is stopped as soon as its only lease ends, while /b is still held
    // and stays open.
    a.end();
    EXPECT_EQ(recorder.stopped, std::vector<std::string> { "/a" });
    EXPECT_EQ(pool.openCount(), 1);
}

TEST(ScopeManager, aScopeThatFailsToStartIsForgottenWithItsLastLease)
{
    Recorder recorder;
    recorder.refused.insert("/locked");
    auto pool = recorder.makePool(256);
    auto lease = pool.acquire("/locked");
    EXPECT_FALSE(lease.isOpen());
    EXPECT_EQ(pool.openCount(), 0);
    // A failed start still yields a lease, which counts as held but not as open.
    EXPECT_EQ(pool.heldCount(), 1);

    // While the entry exists, the next acquire tries to start it again.
    recorder.refused.clear();
    auto retried = pool.acquire("/locked");
    EXPECT_TRUE(retried.isOpen());
    EXPECT_FALSE(lease.isOpen()) << "a lease keeps the state it was made with";
    EXPECT_EQ(pool.openCount(), 1);
    retried.end();
    lease.end();

    recorder.refused.insert("/other");
    pool.acquire("/other").end();
    EXPECT_EQ(pool.heldCount(), 0);
    // The one open scope is /locked, idle since both of its leases ended; /other never opened.
    EXPECT_EQ(pool.openCount(), 1);
}

TEST(ScopeManager, leasesReleaseExactlyOnce)
{
    Recorder recorder;
    auto pool = recorder.makePool(256);
    auto held = pool.acquire("/a");
    {
        auto twice = pool.acquire("/a");
        // heldCount() counts paths, not leases. If the second end() were counted too, it would use
        // up the share of `held` and drop /a to zero.
        twice.end();
        twice.end();
        EXPECT_EQ(pool.heldCount(), 1) << "the second end() released nothing";
        auto dropped = pool.acquire("/b");
        ScopeLease moved = std::move(dropped);
        EXPECT_EQ(pool.heldCount(), 2);
    }
    EXPECT_EQ(pool.heldCount(), 1) << "dropping a lease ends it, and a moved-from one releases nothing";
    held.end();
    EXPECT_EQ(pool.heldCount(), 0);
}

TEST(ScopeManager, closeIdleScopesLeavesHeldOnesOpen)
{
    Recorder recorder;
    auto pool = recorder.makePool(256);
    pool.acquire("/idle1").end();
    pool.acquire("/idle2").end();
    auto held = pool.acquire("/held");
    pool.closeIdleScopes();
    // Compared as sets, so the order in which idle scopes are stopped is left open.
    EXPECT_EQ(std::set<std::string>(recorder.stopped.begin(), recorder.stopped.end()),
        (std::set<std::string> { "/idle1", "/idle2" }));
    EXPECT_EQ(pool.openCount(), 1);
    EXPECT_EQ(pool.heldCount(), 1);
}

TEST(ScopeManager, withAccessEndsItsLeaseWhenTheBodyFails)
{
    Recorder recorder;
    auto pool = recorder.makePool(256);
    EXPECT_EQ(pool.withAccess("/a", [&] { return pool.heldCount(); }), 1);
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void.
    EXPECT_THROW(pool.withAccess("/a", [&]() -> int { throw std::runtime_error("body failed"); }),
        std::runtime_error);
    EXPECT_EQ(pool.heldCount(), 0);
}

TEST(ScopeManager, leasesOutliveTheirPoolHarmlessly)
{
    Recorder recorder;
    // The pool lives on the heap so that it can be destroyed while a lease still exists; end()
    // must then do nothing.
    auto pool = std::make_unique<ScopeManager>(256, recorder.start(), recorder.stop());
    auto lease = pool->acquire("/a");
    pool.reset();
    lease.end();
    EXPECT_TRUE(recorder.stopped.empty()) << "a pool that goes away stops no scope";
}

}
}
