#include <Support/SupportPassStore.h>

#include <deque>
#include <functional>
#include <mutex>

namespace ostrel {

// Keyring work in the order it was asked for: each pool job takes the oldest entry under one
// lock, so a delete queued before a save can never land after it.
struct SupportPassStore::Lane {
    std::mutex lock;
    std::deque<std::optional<SupportPass>> pending;
};

SupportPassStore::SupportPassStore(SecretStore& secrets, WorkerPool& pool)
    : m_store(secrets, service, account)
    , m_pool(&pool)
    , m_lane(std::make_shared<Lane>())
{
}

SupportSender SupportPassStore::currentSender(SupportPass::Date now) const
{
    return SupportSender::fromStoredPass(m_store.read(), now);
}

void SupportPassStore::keepNow(const std::optional<SupportPass>& pass) const
{
    try {
        if (pass)
            m_store.save(pass->encode());
        else
            m_store.remove();
    } catch (const TokenStore::Failure&) {
        // The pass in hand still serves this window; the next one asks for a new code.
    }
}

void SupportPassStore::keep(std::optional<SupportPass> pass) const
{
    {
        std::lock_guard lock(m_lane->lock);
        m_lane->pending.push_back(std::move(pass));
    }
    m_pool->submit([store = *this](std::stop_token) {
        std::lock_guard lock(store.m_lane->lock);
        auto next = std::move(store.m_lane->pending.front());
        store.m_lane->pending.pop_front();
        store.keepNow(next);
    });
}

}
