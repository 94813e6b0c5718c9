/*
 * Allocates zero-filled buffers; resize writes the zeros, so the paging advice must come before
 * it.
 */
#include <DocumentKit/Bytes.h>

#include <sys/mman.h>

namespace ostrel {

Bytes allocateLargeBuffer(std::size_t size)
{
    Bytes buffer;
    constexpr std::size_t hugePage = std::size_t(2) << 20;
    if (size >= 4 * hugePage) {
        buffer.reserve(size);
        // Only whole 2 MiB pages lie between the rounded-up start and rounded-down end.
        auto start = (reinterpret_cast<std::uintptr_t>(buffer.data()) + hugePage - 1) & ~(hugePage - 1);
        auto end = (reinterpret_cast<std::uintptr_t>(buffer.data()) + size) & ~(hugePage - 1);
        if (end > start)
            madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
    buffer.resize(size);
    return buffer;
}

}
