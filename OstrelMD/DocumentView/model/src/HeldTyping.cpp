#include <DocumentView/HeldTyping.h>

#include <PlatformKit/CallbackAwaiter.h>
#include <PlatformKit/MainLoop.h>

#include <algorithm>

namespace ostrel {

namespace {

// Closing asks about the run it saw moments ago: a few fates are enough.
constexpr std::size_t keptFates = 8;

}

void HeldTyping::keep(const Uuid& document, const std::filesystem::path& url)
{
    if (m_kept && m_kept->document == document) {
        // The file of a document still read may be known only once it is in.
        if (!url.empty())
            m_kept->url = url;
        return;
    }
    // Keys kept for another document went nowhere.
    if (m_kept)
        lost();
    m_kept = Kept { document, url, ++m_runs };
}

void HeldTyping::handedOver()
{
    settle(true);
}

void HeldTyping::lost()
{
    settle(false);
}

void HeldTyping::settle(bool toEditor)
{
    if (!m_kept)
        return;
    m_fates.emplace_back(m_kept->run, toEditor);
    while (m_fates.size() > keptFates)
        m_fates.pop_front();
    m_kept.reset();
    for (auto& waiter : std::exchange(m_waiters, {}))
        waiter();
}

void HeldTyping::handOver()
{
    if (m_kept && onHandOver)
        onHandOver();
}

void HeldTyping::giveUp()
{
    if (m_kept && onGiveUp)
        onGiveUp();
    // Without a hold to carry it out, nothing will take the keys.
    lost();
}

bool HeldTyping::wentToEditor(Run run) const
{
    auto fate = std::find_if(m_fates.begin(), m_fates.end(), [run](const auto& entry) { return entry.first == run; });
    // A run too old to be remembered settled long ago; only a loss would have held closing back.
    return fate == m_fates.end() || fate->second;
}

Task<bool> HeldTyping::settled(Run run)
{
    auto self = shared_from_this();
    while (m_kept && m_kept->run == run)
        co_await postedWhenCalled(m_waiters);
    co_return wentToEditor(run);
}

}
