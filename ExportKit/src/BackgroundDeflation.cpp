#include "BackgroundDeflationPrivate.h"

#include <cstdint>
#include <span>

namespace ostrel {

BackgroundDeflation::BackgroundDeflation()
    : m_thread([this] { run(); })
{
}

BackgroundDeflation::~BackgroundDeflation()
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

void BackgroundDeflation::append(std::string piece)
{
    {
        const std::lock_guard lock(m_mutex);
        m_pieces.push_back(std::move(piece));
    }
    m_changed.notify_one();
}

BackgroundDeflation::Result BackgroundDeflation::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    m_changed.notify_one();
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return Result { std::move(m_pieces), std::move(m_deflation) };
}

void BackgroundDeflation::run()
{
    try {
        for (std::size_t next = 0;; ++next) {
            const std::string* piece = nullptr;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [&] { return m_stopping || m_complete || next < m_pieces.size(); });
                if (m_stopping)
                    return;
                if (next < m_pieces.size())
                    piece = &m_pieces[next];
            }
            if (!piece)
                break;
            m_deflation.append(std::span(reinterpret_cast<const std::uint8_t*>(piece->data()), piece->size()));
        }
        m_deflation.finish();
    } catch (...) {
        m_failure = std::current_exception();
    }
}

}
