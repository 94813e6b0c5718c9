#pragma once

#include <FileAccessKit/ScopeLease.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace ostrel {

// A process-wide pool of the scopes through which the application reaches the user's files. A scope that
// several callers need is started once and counted; one that nobody holds stays open until the pool has
// more open scopes than its soft limit (the least recently used idle ones are stopped first), or until
// closeIdleScopes(). Scopes that are held are never stopped. Nothing here fails; every member may be used
// from any thread.
class ScopeManager {
public:
    using StartScope = std::function<bool(const std::filesystem::path&)>;
    using StopScope = std::function<void(const std::filesystem::path&)>;

    static constexpr int defaultSoftLimit = 256;

    // The pool of the process. There is no sandbox here, so its scopes record the grant and always start.
    static ScopeManager& shared();

    // `start` and `stop` are called with the pool's lock held, from whichever thread acquires or releases.
    ScopeManager(int softLimit, StartScope start, StopScope stop);
    // Forgets every entry without stopping its scope; leases still out end without effect.
    ~ScopeManager();
    ScopeManager(const ScopeManager&) = delete;
    ScopeManager& operator=(const ScopeManager&) = delete;

    // A lease on the scope of `path`. A scope that fails to start gives a lease that is not open; the
    // next acquire of the same path tries again.
    [[nodiscard]] ScopeLease acquire(const std::filesystem::path& path);

    // Runs `body` while holding a lease on `path`; the lease ends however the body leaves.
    template<typename Body>
    decltype(auto) withAccess(const std::filesystem::path& path, Body&& body)
    {
        ScopeLease lease = acquire(path);
        return std::forward<Body>(body)();
    }

    // Stops and forgets every started scope that no lease holds.
    void closeIdleScopes();

    int softLimit() const;
    // Closes nothing at once; the next acquire of a new scope or the next release trims to it.
    void setSoftLimit(int limit);
    // Scopes started and not yet stopped.
    int openCount() const;
    // Scopes with at least one lease not yet ended.
    int heldCount() const;

    // The key of a path's scope: absolute and lexically normal, so `a/../b` and `b` share one scope.
    static std::string keyFor(const std::filesystem::path& path);

private:
    using PoolState = ScopeLease::PoolState;
    std::shared_ptr<PoolState> m_state;
};

}
