/*
 * Finds the documents that link to the one on show and keeps the last answer together with the
 * pointer it was made for. A new pointer, the section appearing or the scene becoming active stops
 * the running computation and starts another, which waits a moment, resolves the file's place and
 * asks the backlink index. Readers go through isCurrent, so an answer for an earlier document is
 * never listed under a new one.
 */
#include <DocumentView/BacklinksModel.h>

#include <AppModel/AppModel.h>
#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>

#include <PlatformKit/Logger.h>
#include <PlatformKit/Task.h>

namespace ostrel {

namespace {

const Logger& appLog()
{
    static const Logger logger(LogCategory::app);
    return logger;
}

// One computation for one document; the model stops it when a newer key replaces it, and an
// answer of a stopped computation never arrives.
Task<std::optional<std::vector<LibraryDocument>>> computeBacklinks(AppModel& model, Clock& clock,
    BacklinksModel::Candidates candidates, Uuid pointer)
{
    // Waiting first lets restarts in quick succession replace each other before the store and the
    // index are asked.
    co_await sleepFor(clock, BacklinksModel::delay);
    std::filesystem::path url;
    try {
        url = model.store().location(pointer).url;
    } catch (const std::exception&) {
        // An unknown pointer or a missing file: nothing links here as far as anyone can tell.
        co_return std::vector<LibraryDocument> {};
    }
    auto answer = co_await model.backlinkIndex().backlinks(url, candidates(), model);
    co_return answer;
}

}

BacklinksModel::BacklinksModel(AppModel& model, Clock& clock, Candidates candidates)
    : m_model(model)
    , m_clock(clock)
    , m_candidates(std::move(candidates))
{
    if (!m_candidates) {
        // Captures the model and not this object, because the computation gets its own copy of the
        // function and may still hold it when the BacklinksModel is gone.
        m_candidates = [&model] {
            AppModelLibrarySource source(model);
            return LibraryQueries(source).documents(LibraryScope::home());
        };
    }
}

BacklinksModel::~BacklinksModel()
{
    m_computation.request_stop();
}

void BacklinksModel::setPointer(std::optional<Uuid> pointer)
{
    if (pointer == m_pointer)
        return;
    m_pointer = pointer;
    restart();
    // The section now waits for the new document's answer.
    m_answer.set(m_answer.get());
}

void BacklinksModel::appear()
{
    if (m_shown)
        return;
    m_shown = true;
    restart();
}

void BacklinksModel::disappear()
{
    // The last answer is kept. Clearing the flag makes the next appear start a fresh computation.
    m_shown = false;
    m_computation.request_stop();
}

void BacklinksModel::sceneBecameActive()
{
    ++m_refresh;
    restart();
}

void BacklinksModel::restart()
{
    m_computation.request_stop();
    m_computation = {};
    if (!m_shown || !m_pointer)
        return;
    const Uuid pointer = *m_pointer;
    // The answer is dropped if this object is gone, the computation failed or gave nothing, or the
    // pointer has changed since the start. The weak flag is tested first, since the other tests
    // read members.
    m_computation = startDetached(computeBacklinks(m_model, m_clock, m_candidates, pointer),
        [this, alive = std::weak_ptr<bool>(m_alive), pointer](Outcome<std::optional<std::vector<LibraryDocument>>> outcome) {
            if (!alive.lock() || !outcome.hasValue() || !outcome.value() || m_pointer != pointer)
                return;
            m_answer.set(Answer { std::move(*outcome.value()), pointer });
        });
}

bool BacklinksModel::hasSection() const
{
    return m_pointer && !m_model.remoteFiles.get().contains(*m_pointer);
}

bool BacklinksModel::isCurrent() const
{
    // After a switch from A to B the stored answer still says A, so this is false and documents()
    // is empty until the answer for B arrives.
    const auto& answer = m_answer.get();
    return answer.found && m_pointer && answer.foundFor == m_pointer;
}

std::vector<LibraryDocument> BacklinksModel::documents() const
{
    return isCurrent() ? *m_answer.get().found : std::vector<LibraryDocument> {};
}

void BacklinksModel::choose(const LibraryDocument& document, const Open& open)
{
    const auto& target = document.target;
    if (target.kind == LibraryDocument::Target::Kind::pointer) {
        open(target.id);
        return;
    }
    // A target known by path is first resolved to a file and then to a pointer. If either step
    // throws, the failure is logged and nothing opens.
    Uuid pointer;
    try {
        auto url = m_model.store().fileURL(target.path, target.id);
        pointer = m_model.store().pointerID(url);
    } catch (const std::exception& error) {
        appLog().error("Library change failed: %{public}s", std::string(error.what()));
        return;
    }
    open(pointer);
}

}
