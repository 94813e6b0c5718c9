#include <DocumentView/FindBarModel.h>

#include <PlatformKit/Task.h>

#include <memory>

namespace ostrel {

namespace {

// Sleeps, then runs the session's search unless a newer query (or the bar going away) stopped
// the wait. The search itself is started on its own, so that a later keystroke does not cut a
// page call short: its result is simply replaced by the next search.
Task<void> searchAfterPause(ReaderSession& session, Clock& clock, Duration delay, std::shared_ptr<bool> pending)
{
    co_await sleepFor(clock, delay);
    *pending = false;
    startDetached(session.runFind());
}

}

FindBarModel::FindBarModel(ReaderSession& session, Clock& clock)
    : m_session(session)
    , m_clock(clock)
{
}

FindBarModel::~FindBarModel()
{
    m_search.request_stop();
}

void FindBarModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    m_query = m_session.findQuery.observe([this](const std::string&) { scheduleSearch(); });
    scheduleSearch();
}

void FindBarModel::disappear()
{
    if (!m_shown)
        return;
    m_shown = false;
    m_query.reset();
    m_search.request_stop();
}

void FindBarModel::scheduleSearch()
{
    m_search.request_stop();
    m_searchPending = std::make_shared<bool>(true);
    m_search = startDetached(searchAfterPause(m_session, m_clock, searchDelay, m_searchPending));
}

// Return or an arrow before the pause is over: the first step after typing is a search for the
// text typed, at once, not a step through the last query's matches that the pause's search then
// took back.
void FindBarModel::step(bool forward)
{
    if (m_searchPending && *m_searchPending) {
        m_search.request_stop();
        *m_searchPending = false;
        startDetached(m_session.runFind());
    } else if (forward) {
        startDetached(m_session.findNext());
    } else {
        startDetached(m_session.findPrevious());
    }
}

void FindBarModel::setQuery(std::string query)
{
    m_session.findQuery.set(std::move(query));
}

void FindBarModel::next()
{
    step(true);
}

void FindBarModel::previous()
{
    step(false);
}

void FindBarModel::close()
{
    startDetached(m_session.closeFind());
}

bool FindBarModel::stepsEnabled() const
{
    return m_session.findResult.get().count > 0;
}

std::string FindBarModel::status() const
{
    return m_session.findStatus();
}

std::string FindBarModel::statusAccessibleLabel() const
{
    auto text = status();
    return text.empty() ? std::string("No search") : text;
}

}
