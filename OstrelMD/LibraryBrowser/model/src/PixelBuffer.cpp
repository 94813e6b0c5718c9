/*
 * Owns a block of anonymous memory taken with mmap and given back with munmap. A moved-from buffer
 * is left null with size zero, so each mapping has one owner and is released once.
 */
#include <LibraryBrowser/PixelBuffer.h>

#include <sys/mman.h>

#include <new>
#include <utility>

namespace ostrel {

PixelBuffer::PixelBuffer(std::size_t size)
{
    // mmap refuses a length of zero, so an empty buffer maps nothing instead of throwing.
    if (size == 0)
        return;
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<std::uint8_t*>(mapped);
    m_size = size;
}

PixelBuffer::~PixelBuffer()
{
    release();
}

PixelBuffer::PixelBuffer(PixelBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{
}

PixelBuffer& PixelBuffer::operator=(PixelBuffer&& other) noexcept
{
    // Without this test a self-move would unmap the block and lose its contents.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void PixelBuffer::release()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

}
