/*
 * Makes outlines of edited text on a worker pool, one text at a time, and passes them to m_made.
 * While a job runs, textChanged() keeps just the latest text waiting, and the job's completion
 * starts on that one.
 */
#include <DocumentView/EditedOutline.h>

#include <RenderKit/SourceOutline.h>

#include <utility>

namespace ostrel {

EditedOutline::EditedOutline(WorkerPool& pool, Made made, Maker maker)
    : m_pool(pool)
    , m_made(std::move(made))
    , m_maker(maker ? std::move(maker) : [](const SharedText& text) { return sourceOutline(text); })
{
}

EditedOutline::~EditedOutline()
{
    *m_alive = false;
}

void EditedOutline::textChanged(SharedText text, Uuid document)
{
    m_waiting = Edit { std::move(text), std::move(document), ++m_newest };
    if (!m_making)
        makeNext();
}

void EditedOutline::stop()
{
    m_waiting.reset();
    // A job still running ends unshown: with m_newest at 4 the mark becomes 5, so edit 4 is
    // refused and the next one, 5, passes.
    m_shownFrom = m_newest + 1;
}

void EditedOutline::makeNext()
{
    if (!m_waiting)
        return;
    auto edit = std::move(*m_waiting);
    m_waiting.reset();
    m_making = true;
    m_pool.run([maker = m_maker, text = edit.text] { return maker(text); },
        [this, alive = std::weak_ptr<bool>(m_alive), document = edit.document, number = edit.number](
            Outcome<std::vector<RenderedHeading>> made) {
            // The completion may come after the destructor, so the flag is read before any member.
            auto living = alive.lock();
            if (!living || !*living)
                return;
            m_making = false;
            // Only the newest text's outline is shown: a text given meanwhile has its own made next.
            if (made.hasValue() && number == m_newest && number >= m_shownFrom)
                m_made(std::move(made).value(), document);
            makeNext();
        });
}

}
