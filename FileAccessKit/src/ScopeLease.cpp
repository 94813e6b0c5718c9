/*
 * Gives one hold on a pooled scope back exactly once, whether by an explicit end, by destruction
 * or by being assigned over. The weak pointer lets a lease outlive its pool.
 */
#include <FileAccessKit/ScopeLease.h>

#include "ScopeManagerPrivate.h"

namespace ostrel {

ScopeLease::ScopeLease(std::weak_ptr<PoolState> pool, std::string key, bool isOpen)
    : m_pool(std::move(pool))
    , m_key(std::move(key))
    , m_isOpen(isOpen)
{
}

ScopeLease::ScopeLease(ScopeLease&& other) noexcept
    : m_pool(std::move(other.m_pool))
    , m_key(std::move(other.m_key))
    , m_ended(other.m_ended.exchange(true))
    , m_isOpen(other.m_isOpen)
{
}

ScopeLease& ScopeLease::operator=(ScopeLease&& other) noexcept
{
    if (this != &other) {
        end();
        m_pool = std::move(other.m_pool);
        m_key = std::move(other.m_key);
        m_ended = other.m_ended.exchange(true);
        m_isOpen = other.m_isOpen;
    }
    return *this;
}

ScopeLease::~ScopeLease()
{
    end();
}

void ScopeLease::end()
{
    if (m_ended.exchange(true))
        return;
    auto pool = m_pool.lock();
    if (!pool)
        return;
    // Declared after `pool` so that it unlocks first; otherwise dropping the last reference could
    // destroy a locked mutex.
    std::lock_guard lock(pool->mutex);
    pool->release(m_key);
}

}
