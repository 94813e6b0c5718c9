#pragma once

#include <PlatformKit/Observable.h>
#include <PlatformKit/Subscription.h>

#include <concepts>
#include <cstdint>
#include <functional>
#include <utility>

namespace ostrel {

// One observed property of the application model. Main thread only.
//
// set() stores the value and notifies the observers only when it differs from the current one;
// modify() changes the value in place (merging entries into a map, say) and always notifies.
// The owner's write rule runs after every write, also one that notifies nobody, and before the
// observers are told, so they already see what the rule changed.
template<class T>
class ModelProperty {
public:
    using Listener = std::function<void(const T&)>;
    using WriteRule = std::function<void(const T& before, const T& after)>;

    explicit ModelProperty(T initial = T {})
        : m_value(std::move(initial))
    {
    }
    ModelProperty(const ModelProperty&) = delete;
    ModelProperty& operator=(const ModelProperty&) = delete;

    const T& get() const { return m_value; }

    void set(T value)
    {
        if constexpr (std::equality_comparable<T>) {
            if (value == m_value) {
                if (m_rule)
                    m_rule(m_value, m_value);
                return;
            }
        }
        write(std::move(value));
    }

    template<class Mutation>
    void modify(Mutation&& mutation)
    {
        T value = m_value;
        std::forward<Mutation>(mutation)(value);
        write(std::move(value));
    }

    // Calls `listener` with the new value after each notifying write, while the subscription lives.
    Subscription observe(Listener listener)
    {
        return m_writes.observe([this, listener = std::move(listener)](const std::uint64_t&) { listener(m_value); });
    }

    // For the model that owns the property.
    void setWriteRule(WriteRule rule) { m_rule = std::move(rule); }

private:
    void write(T value)
    {
        if (m_rule) {
            T before = std::exchange(m_value, std::move(value));
            m_rule(before, m_value);
        } else {
            m_value = std::move(value);
        }
        m_writes.set(m_writes.get() + 1);
    }

    T m_value;
    WriteRule m_rule;
    // Counts notifying writes; its listeners read the value from the property.
    Observable<std::uint64_t> m_writes { 0, NotifyOn::everyWrite };
};

}
