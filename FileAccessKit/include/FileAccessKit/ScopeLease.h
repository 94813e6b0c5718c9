#pragma once

#include <atomic>
#include <memory>
#include <string>

namespace ostrel {

class ScopeManager;

// One holder's claim on the scope of a path, taken from a ScopeManager. Move-only. The claim is given
// back by the first end(), or on destruction; a lease whose pool is gone ends without effect.
class ScopeLease {
public:
    ScopeLease(ScopeLease&& other) noexcept;
    ScopeLease& operator=(ScopeLease&& other) noexcept;
    ScopeLease(const ScopeLease&) = delete;
    ScopeLease& operator=(const ScopeLease&) = delete;
    ~ScopeLease();

    // Gives the lease back. Only the first call has an effect; safe from any thread.
    void end();
    // Whether the scope was started when the lease was taken.
    bool isOpen() const { return m_isOpen; }

private:
    friend class ScopeManager;
    struct PoolState;
    ScopeLease(std::weak_ptr<PoolState> pool, std::string key, bool isOpen);

    std::weak_ptr<PoolState> m_pool;
    std::string m_key;
    std::atomic<bool> m_ended { false };
    bool m_isOpen = false;
};

}
