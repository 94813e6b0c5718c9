#pragma once

#include <Focus/FocusedKey.h>

#include <PlatformKit/Observable.h>
#include <PlatformKit/Subscription.h>

#include <any>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace ostrel {

// The values one window publishes for the menu commands, by key. A key is absent until
// published; the commands that read it are disabled while it is. Main thread only.
//
// Observers are told after a key appears or disappears, after a published value changes
// (values whose type has == are compared; others count as changed on every publish) and on
// refresh(). An observer may publish, withdraw or drop its own subscription.
class FocusedValues {
public:
    FocusedValues() = default;
    FocusedValues(const FocusedValues&) = delete;
    FocusedValues& operator=(const FocusedValues&) = delete;

    template<class T>
    void publish(FocusedKey key, T value)
    {
        auto found = m_values.find(key);
        if constexpr (std::equality_comparable<T>) {
            if (found != m_values.end()) {
                if (const T* current = std::any_cast<T>(&found->second); current && *current == value)
                    return;
            }
        }
        m_values.insert_or_assign(key, std::any(std::move(value)));
        changed();
    }

    void withdraw(FocusedKey key)
    {
        if (m_values.erase(key))
            changed();
    }

    // Withdraws every key, as when the window closes.
    void clear()
    {
        if (m_values.empty())
            return;
        m_values.clear();
        changed();
    }

    bool contains(FocusedKey key) const { return m_values.contains(key); }

    // The published value; null when the key is absent or holds another type. Valid until the
    // key is next published or withdrawn.
    template<class T>
    const T* get(FocusedKey key) const
    {
        auto found = m_values.find(key);
        return found == m_values.end() ? nullptr : std::any_cast<T>(&found->second);
    }

    // Tells the observers that a published value (a binding's target) changed by other means.
    void refresh() { changed(); }

    Subscription observe(std::function<void()> listener) const
    {
        return m_revision.observe([listener = std::move(listener)](const std::uint64_t&) { listener(); });
    }

private:
    void changed() { m_revision.set(m_revision.get() + 1); }

    std::map<FocusedKey, std::any> m_values;
    // Observing does not change the values, so a reader holding them const may observe.
    mutable Observable<std::uint64_t> m_revision { 0, NotifyOn::everyWrite };
};

}
