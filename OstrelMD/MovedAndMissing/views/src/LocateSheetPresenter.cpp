/*
 * Holds at most one Locate sheet and lets it go once it has closed. The view is built with a
 * file-name search that runs on the pool and with a closing handler, which checks m_alive, empties
 * m_sheet and then runs the caller's `closed`.
 */
#include <MovedAndMissing/LocateSheetPresenter.h>

#include <MovedAndMissing/FileNameSearch.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

LocateSheetPresenter::LocateSheetPresenter(GtkWindow* parent, AppModel& model, WorkerPool& pool)
    : m_parent(parent)
    , m_model(model)
    , m_pool(pool)
    , m_edits(model)
{
}

LocateSheetPresenter::~LocateSheetPresenter()
{
    *m_alive = false;
    // The flag is already false, so a closing handler that runs during this reset or after it
    // returns at once.
    m_sheet.reset();
}

void LocateSheetPresenter::present(LocateRequest request, std::function<void()> closed)
{
    if (m_sheet)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_sheet = std::make_unique<LocateSheetView>(m_parent, m_model, m_edits, std::move(request),
        [&pool = m_pool](std::string name, std::chrono::milliseconds timeout) {
            return FileNameSearch::findOn(pool, std::move(name), timeout);
        },
        [this, alive, closed = std::move(closed)] {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            // The view is still on the stack of its own closing: destroy it in a later turn.
            MainLoop::post([old = std::shared_ptr<LocateSheetView>(std::move(m_sheet))] {});
            // m_sheet was emptied above, so isShown() is false by now and `closed` may present the
            // next request.
            if (closed)
                closed();
        });
}

}
