#pragma once

#include <memory>

namespace ostrel {

// A value kept out of line and copied deeply: a large, rare alternative of a variant boxed this
// way keeps every value of the variant small (a paragraph can hold millions of them).
template<typename T>
class Boxed {
public:
    Boxed(T value)
        : m_value(std::make_unique<T>(std::move(value)))
    {
    }
    Boxed(const Boxed& other)
        : m_value(std::make_unique<T>(*other.m_value))
    {
    }
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other)
    {
        if (this != &other)
            m_value = std::make_unique<T>(*other.m_value);
        return *this;
    }
    Boxed& operator=(Boxed&&) noexcept = default;

    T& get() { return *m_value; }
    const T& get() const { return *m_value; }

private:
    std::unique_ptr<T> m_value;
};

}
