/*
 * Packs text on one worker thread while the caller goes on writing more. append() queues a piece
 * under the mutex and may hand back an emptied buffer; run() takes pieces from the front, deflates
 * them outside the lock and offers their memory again. finish() comes once, after the last
 * append(), and its join is what lets the caller read the result and a stored exception without
 * the lock.
 */
#include "BackgroundDeflationPrivate.h"

#include <cstdint>
#include <span>

namespace ostrel {

namespace {

// Enough for the writer to find one whenever it seals a piece; more would only hold memory.
constexpr std::size_t sparePieces = 2;

}

BackgroundDeflation::BackgroundDeflation()
    : m_thread([this] { run(); })
{
}

BackgroundDeflation::~BackgroundDeflation()
{
    // After finish() the thread is already joined, and joining it again would throw.
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_one();
    m_thread.join();
}

std::string BackgroundDeflation::append(std::string piece)
{
    std::string spare;
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(piece));
        if (!m_spare.empty()) {
            spare = std::move(m_spare.back());
            m_spare.pop_back();
        }
    }
    m_changed.notify_one();
    return spare;
}

ZipDeflation BackgroundDeflation::finish()
{
    {
        const std::lock_guard lock(m_mutex);
        m_complete = true;
    }
    m_changed.notify_one();
    m_thread.join();
    if (m_failure)
        std::rethrow_exception(m_failure);
    return std::move(m_deflation);
}

void BackgroundDeflation::run()
{
    try {
        for (;;) {
            std::string piece;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return m_stopping || m_complete || !m_waiting.empty(); });
                // Stopping wins over waiting pieces, which are dropped; completion ends the loop
                // only once the queue is empty.
                if (m_stopping)
                    return;
                if (m_waiting.empty())
                    break;
                piece = std::move(m_waiting.front());
                m_waiting.pop_front();
            }
            m_deflation.append(std::span(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()));
            piece.clear();
            const std::lock_guard lock(m_mutex);
            if (m_spare.size() < sparePieces)
                m_spare.push_back(std::move(piece));
        }
        m_deflation.finish();
    } catch (...) {
        m_failure = std::current_exception();
    }
}

}
