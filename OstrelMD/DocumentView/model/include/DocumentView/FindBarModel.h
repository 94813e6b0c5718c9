#pragma once

#include <DocumentView/ReaderSession.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Subscription.h>

#include <chrono>
#include <memory>
#include <stop_token>
#include <string>

namespace ostrel {

// What the find bar does with the window's reader session: searches 0.15 s after the last change
// of the query while the bar is shown, and starts the session's steps for its buttons. The bar
// keeps no search state; the session must outlive the model. Main thread only.
class FindBarModel {
public:
    static constexpr Duration searchDelay = std::chrono::milliseconds(150);

    FindBarModel(ReaderSession& session, Clock& clock);
    ~FindBarModel();
    FindBarModel(const FindBarModel&) = delete;
    FindBarModel& operator=(const FindBarModel&) = delete;

    ReaderSession& session() { return m_session; }

    // The bar is shown: searches for the query the session holds, and again after each change.
    void appear();
    // The bar is gone: the pending search is dropped; steps already started run to their end.
    void disappear();
    bool isShown() const { return m_shown; }

    // The field's text; the session's query is edited in place.
    void setQuery(std::string query);
    // Return in the field, and the next-match button.
    void next();
    void previous();
    // "Done" and Escape.
    void close();

    // Both arrows need a match to step to.
    bool stepsEnabled() const;
    std::string status() const;
    // The status for assistive technology: "No search" while the status is empty.
    std::string statusAccessibleLabel() const;

private:
    void scheduleSearch();
    void step(bool forward);

    ReaderSession& m_session;
    Clock& m_clock;
    bool m_shown = false;
    std::stop_source m_search;
    // True from a change of the query until its search starts.
    std::shared_ptr<bool> m_searchPending;
    Subscription m_query;
};

}
