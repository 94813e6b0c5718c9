#pragma once

#include <PlatformKit/Subscription.h>

#include <concepts>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace ostrel {

enum class NotifyOn {
    everyWrite, // every set(), even of an equal value
    change, // only when the new value differs; types without == are notified on every write
};

// A value that tells its listeners when it is written. Main thread only.
//
// Listeners run in the order they subscribed. During a notification a listener may
// unsubscribe itself or others (they are not called afterwards), subscribe new ones (called
// from the next write on), write the value again (a nested notification), or destroy the
// observable.
template<class T>
class Observable {
public:
    using Listener = std::function<void(const T&)>;

    explicit Observable(T value = T {}, NotifyOn notifyOn = NotifyOn::change)
        : m_core(std::make_shared<Core>(std::move(value)))
        , m_notifyOn(notifyOn)
    {
    }
    ~Observable()
    {
        for (auto& entry : m_core->listeners)
            entry->active = false;
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return m_core->value; }

    void set(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (m_notifyOn == NotifyOn::change && m_core->value == value)
                return;
        }
        m_core->value = std::move(value);
        notify();
    }

    // Calls `listener` with the new value after each write (see NotifyOn) until the returned
    // subscription is reset or destroyed.
    Subscription observe(Listener listener)
    {
        auto entry = std::make_shared<Entry>(Entry { std::move(listener), true });
        m_core->listeners.push_back(entry);
        return Subscription([weakCore = std::weak_ptr<Core>(m_core), weakEntry = std::weak_ptr<Entry>(entry)] {
            auto entry = weakEntry.lock();
            if (!entry)
                return;
            entry->active = false;
            if (auto core = weakCore.lock())
                std::erase(core->listeners, entry);
        });
    }

    std::size_t listenerCount() const { return m_core->listeners.size(); }

private:
    struct Entry {
        Listener listener;
        bool active;
    };
    struct Core {
        explicit Core(T initial)
            : value(std::move(initial))
        {
        }
        T value;
        std::vector<std::shared_ptr<Entry>> listeners;
    };

    void notify()
    {
        // Both held for the whole round: listeners may unsubscribe or destroy us meanwhile.
        auto core = m_core;
        auto listeners = core->listeners;
        for (const auto& entry : listeners) {
            if (entry->active)
                entry->listener(core->value);
        }
    }

    std::shared_ptr<Core> m_core;
    NotifyOn m_notifyOn;
};

}
