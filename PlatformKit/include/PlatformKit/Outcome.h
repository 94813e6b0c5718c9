#pragma once

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ostrel {

// Thrown into a task that was asked to stop, at its next suspension; an Outcome holding it
// reports isCancelled().
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "Cancelled"; }
};

// The result of asynchronous work: a value (nothing for void) or the exception it ended with.
template<class T>
class Outcome {
public:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    static Outcome success(Stored value = {}) { return Outcome(std::in_place_index<0>, std::move(value)); }
    static Outcome failure(std::exception_ptr error) { return Outcome(std::in_place_index<1>, std::move(error)); }

    // Runs `body` and keeps what it returns or throws.
    template<class Body>
    static Outcome capture(Body&& body)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                std::forward<Body>(body)();
                return success();
            } else {
                return success(std::forward<Body>(body)());
            }
        } catch (...) {
            return failure(std::current_exception());
        }
    }

    bool hasValue() const { return m_content.index() == 0; }
    std::exception_ptr error() const { return hasValue() ? nullptr : std::get<1>(m_content); }

    bool isCancelled() const
    {
        if (hasValue())
            return false;
        try {
            std::rethrow_exception(std::get<1>(m_content));
        } catch (const Cancelled&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    // The value; rethrows the exception if the work failed.
    decltype(auto) value() &
    {
        rethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
            return (std::get<0>(m_content));
    }
    decltype(auto) value() &&
    {
        rethrowIfFailed();
        if constexpr (!std::is_void_v<T>)
            return T(std::move(std::get<0>(m_content)));
    }

private:
    template<std::size_t Index, class Value>
    Outcome(std::in_place_index_t<Index> index, Value&& value)
        : m_content(index, std::forward<Value>(value))
    {
    }

    void rethrowIfFailed() const
    {
        if (!hasValue())
            std::rethrow_exception(std::get<1>(m_content));
    }

    std::variant<Stored, std::exception_ptr> m_content;
};

}
