#pragma once

#include <Support/SupportSender.h>

#include <GitHubKit/TokenStore.h>
#include <PlatformKit/SecretStore.h>
#include <PlatformKit/WorkerPool.h>

#include <memory>
#include <optional>

namespace ostrel {

// The support pass in the user's keyring: one item whose service is the application's
// identifier followed by ".support" and whose account is "pass", holding the pass's JSON text.
// Never in a file. Calls block on the keyring; keep() queues its work on a worker pool, in order.
// Safe from any thread.
class SupportPassStore {
public:
    static constexpr const char* service = "org.ostrelmd.OstrelMD.support";
    static constexpr const char* account = "pass";

    // `secrets` and `pool` must outlive the store and any work it queued.
    explicit SupportPassStore(SecretStore& secrets, WorkerPool& pool = WorkerPool::shared());

    // The sender of the stored pass at `now` (SupportSender::fromStoredPass); a keyring that
    // cannot be asked counts as no pass. Blocks: call it on a worker.
    SupportSender currentSender(SupportPass::Date now) const;
    // Stores the pass, replacing any earlier one, or deletes the item when given none. Runs on a
    // worker after every keep() queued before it; a keyring failure is ignored (the sender in
    // hand still works for this window).
    void keep(std::optional<SupportPass> pass) const;
    // keep() done at once on this thread.
    void keepNow(const std::optional<SupportPass>& pass) const;

private:
    struct Lane;

    TokenStore m_store;
    WorkerPool* m_pool;
    std::shared_ptr<Lane> m_lane;
};

}
