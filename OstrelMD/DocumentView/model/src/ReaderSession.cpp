#include <DocumentView/ReaderSession.h>

namespace ostrel {

void ReaderSession::raise(const Banner& banner)
{
    if (banner.mayReplace(currentBanner()))
        m_banner.set(banner);
}

void ReaderSession::clearBanner()
{
    if (m_banner.get())
        m_banner.set(std::nullopt);
}

void ReaderSession::reset()
{
    clearBanner();
}

}
