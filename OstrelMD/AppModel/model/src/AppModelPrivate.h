#pragma once

#include <exception>
#include <utility>

namespace ostrel::appmodel {

// The store's value, or `fallback` when the read throws.
template<class Read, class Value>
auto readOr(Read&& read, Value fallback) -> decltype(read())
{
    try {
        return std::forward<Read>(read)();
    } catch (const std::exception&) {
        return fallback;
    }
}

}
