#include <RenderKit/ReaderController.h>

#include <algorithm>

#include "CallbackAwaitPrivate.h"

#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Outcome.h>
#include <PlatformKit/WorkerPool.h>

#include <exception>
#include <type_traits>

namespace ostrel {

using nlohmann::json;
using render::awaitCallback;

namespace {

template<class T>
Task<Outcome<T>> outcomeOf(Task<T> task)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Outcome<T>::success();
        } else {
            co_return Outcome<T>::success(co_await std::move(task));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Outcome<T>::failure(failure);
}

// An outline this long (its JSON text) is read on a worker: a document of many thousand headings
// would hold the main loop.
constexpr std::size_t longOutline = 256 * 1024;

bool isLongOutline(const json& result)
{
    if (!result.is_object())
        return false;
    auto list = result.find("headings");
    return list != result.end() && list->is_string() && list->get_ref<const std::string&>().size() >= longOutline;
}

ReaderPageProtocol::UpdateOutline outlineOf(json result)
{
    return ReaderPageProtocol::outlineFrom(result);
}

}

namespace {

std::vector<ReaderController*>& liveRegistry()
{
    static std::vector<ReaderController*> controllers;
    return controllers;
}

}

std::vector<ReaderController*> ReaderController::liveControllers() { return liveRegistry(); }

ReaderController::ReaderController(ReaderAppearance appearance, std::unique_ptr<AssetSchemeHandler> assets, ReaderPageHost& host,
    Clock& clock)
    : m_assets(std::move(assets))
    , m_host(host)
    , m_clock(clock)
    , m_appearance(std::move(appearance))
{
    liveRegistry().push_back(this);
    std::weak_ptr<bool> alive = m_alive;
    m_assets->onLocalImageDenied = [this, alive] {
        if (alive.expired() || m_reportedLocalImages)
            return;
        m_reportedLocalImages = true;
        tell(ReaderEvent::LocalImagesBlocked {});
    };
    loadReaderPage();
}

ReaderController::~ReaderController()
{
    auto& live = liveRegistry();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    *m_alive = false;
    m_assets->onLocalImageDenied = nullptr;
    for (auto& stop : m_detached)
        stop.request_stop();
    // Whoever still waits on this controller hears that it is gone, from the main loop rather
    // than from inside this destructor (a waiter may be part of the object destroying us).
    std::vector<std::shared_ptr<PendingPresentation>> presentations(m_presentations.begin(), m_presentations.end());
    if (m_currentPresentation)
        presentations.insert(presentations.begin(), m_currentPresentation);
    if (presentations.empty() && m_readyWaiters.empty())
        return;
    MainLoop::post([presentations = std::move(presentations), readyWaiters = std::move(m_readyWaiters)] {
        for (auto& presentation : presentations)
            presentation->finish(PresentationOutcome::failure(std::make_exception_ptr(Cancelled())));
        for (auto& waiter : readyWaiters)
            waiter(false);
    });
}

void ReaderController::tell(ReaderEvent::Value value)
{
    if (onEvent)
        onEvent(ReaderEvent { std::move(value) });
}

void ReaderController::startDetachedWork(Task<> task)
{
    std::erase_if(m_detached, [](const std::stop_source& stop) { return stop.stop_requested(); });
    m_detached.push_back(startDetached(std::move(task)));
}

Duration ReaderController::reloadDelay(int failures)
{
    if (failures <= 1)
        return Duration::zero();
    return std::chrono::seconds(1 << std::min(failures - 1, 5));
}

void ReaderController::loadReaderPage(bool inNewProcess)
{
    m_isReady = false;
    m_pageFailed = false;
    m_pageText.reset();
    m_reload.cancel();
    ++m_pageLoads;
    ++m_readerLoadsPending;
    m_pagesServedAtLoad = m_assets->pagesServed();
    if (inNewProcess) {
        m_processDrewHeavy = false;
        m_host.loadReaderPageInNewProcess();
    } else {
        m_host.loadReaderPage();
    }
    m_loadTimeout = m_clock.schedule(pageLoadTimeout, [this] {
        m_host.stopLoading();
        loadCameToNothing();
    });
}

// A page that never said it was ready, or whose process ended, shows nothing and never will: it
// is loaded again a few times, and then the owner is told.
void ReaderController::loadCameToNothing()
{
    m_loadTimeout.cancel();
    m_isReady = false;
    // A ready handling under way belongs to the page that is gone.
    ++m_pageLoads;
    ++m_failedLoads;
    if (m_failedLoads >= pageLoadTries) {
        Logger(LogCategory::app).error("Reader page failed %{public}d times in a row; not loading it again", m_failedLoads);
        m_pageFailed = true;
        m_givenUpFor = keyOfDocument();
        tell(ReaderEvent::PageFailed {});
        return;
    }
    Duration delay = reloadDelay(m_failedLoads);
    Logger(LogCategory::app).info("Reader page failed; loading it again in %{public}lld ms",
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(delay).count()));
    if (delay == Duration::zero())
        loadReaderPage();
    else
        m_reload = m_clock.schedule(delay, [this] { loadReaderPage(); });
}

void ReaderController::retryPage()
{
    if (!m_pageFailed)
        return;
    m_outOfMemory.reset();
    m_failedLoads = 0;
    loadReaderPage();
}

// The page answers in its own time, and the controller may be gone by then: whatever the
// answer, the caller then ends with Cancelled instead of going on with freed state.
Task<json> ReaderController::runInPage(std::string body, json arguments)
{
    std::weak_ptr<bool> alive = m_alive;
    std::exception_ptr failure;
    json value;
    try {
        value = co_await m_host.runInPage(std::move(body), std::move(arguments));
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive.expired())
        throw Cancelled();
    if (failure)
        std::rethrow_exception(failure);
    co_return value;
}

// Page calls never fail toward the owner: a failure is an empty value.
Task<json> ReaderController::runQuietly(std::string body, json arguments)
{
    try {
        co_return co_await runInPage(std::move(body), std::move(arguments));
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return json();
    }
}

std::optional<AssetData> ReaderController::assetData(std::string_view url)
{
    auto image = m_assets->localImage(url);
    if (auto* data = std::get_if<AssetData>(&image))
        return std::move(*data);
    return std::nullopt;
}

Task<std::optional<LineDiffResult>> ReaderController::present(ReaderDocument document, std::optional<ReaderAnchor> restoring)
{
    auto presentation = std::make_shared<PendingPresentation>();
    presentation->document = std::move(document);
    presentation->restoring = std::move(restoring);
    std::weak_ptr<bool> alive = m_alive;
    auto finished = awaitCallback<PresentationOutcome>([this, presentation, alive](auto finish) {
        presentation->finish = std::move(finish);
        // A version that waits behind the one being drawn is passed over at once: typing in a
        // long document faster than the page renders it holds no pile of copies.
        while (!m_presentations.empty()) {
            auto passed = std::move(m_presentations.back());
            m_presentations.pop_back();
            if (!presentation->restoring && passed->document.identity
                && passed->document.identity == presentation->document.identity)
                presentation->restoring = passed->restoring;
            passed->finish(PresentationOutcome::success(std::nullopt));
            // The caller resumed inside that call and may have destroyed the controller.
            if (alive.expired())
                return;
        }
        m_presentations.push_back(presentation);
        cutShortIfSuperseded();
        if (m_presentationsRunning)
            return;
        m_presentationsRunning = true;
        startDetachedWork(runPresentations());
    });
    auto outcome = co_await finished;
    co_return std::move(outcome).value();
}

// A presentation that stopped halfway would leave the page showing one version while the
// controller records another; so presentations run here, where only the controller's end
// stops them, and each caller is told its result.
Task<> ReaderController::runPresentations()
{
    std::weak_ptr<bool> alive = m_alive;
    while (!m_presentations.empty()) {
        // Only the newest waiting presentation is drawn: the page would show each one before it
        // only to replace it, and a long document takes it a while. The ones passed over show
        // nothing, as the same document given again does; an anchor to restore goes on with its
        // document.
        while (m_presentations.size() > 1) {
            auto passed = std::move(m_presentations.front());
            m_presentations.pop_front();
            auto& next = *m_presentations.front();
            if (!next.restoring && passed->document.identity && passed->document.identity == next.document.identity)
                next.restoring = passed->restoring;
            passed->finish(PresentationOutcome::success(std::nullopt));
            if (alive.expired())
                co_return;
        }
        m_currentPresentation = std::move(m_presentations.front());
        m_presentations.pop_front();
        // The document moves on: a long one is not held twice while it is shown.
        auto outcome = co_await outcomeOf(
            presentNow(std::move(m_currentPresentation->document), std::move(m_currentPresentation->restoring)));
        if (alive.expired())
            co_return;
        auto finished = std::exchange(m_currentPresentation, nullptr);
        finished->finish(std::move(outcome));
        // The caller resumed inside that call and may have destroyed the controller.
        if (alive.expired())
            co_return;
    }
    m_presentationsRunning = false;
}

Task<std::optional<LineDiffResult>> ReaderController::presentNow(ReaderDocument document, std::optional<ReaderAnchor> restoring)
{
    // A page holding only part of the document shows the next one afresh, as does one never
    // taken to the document's place: the version's place goes with it.
    if (m_document && m_document->identity && document.identity && *m_document->identity == *document.identity && m_isReady
        && !m_cutShort && m_placed) {
        if (*m_document == document) {
            // The page is not called again; the owner, who may have put its outline away while
            // showing nothing, hears it once more.
            tell(m_headings);
            co_return std::nullopt;
        }
        auto result = co_await update(std::move(document));
        if (m_cutShort)
            co_return std::nullopt;
        co_return result;
    }
    co_await show(std::move(document), std::move(restoring));
    co_return std::nullopt;
}

bool ReaderController::anotherWaits() const
{
    return !m_presentations.empty() && (!m_document || m_presentations.back()->document != *m_document);
}

void ReaderController::cutShortIfSuperseded()
{
    if (!m_renderingSequence || m_cutAsked || m_presentations.empty() || !m_document)
        return;
    // The same text again waits for the drawing under way rather than start it over.
    const auto& newest = m_presentations.back()->document;
    if (m_renderedRevision == m_documentRevision && newest == *m_document)
        return;
    m_cutAsked = true;
    startDetachedWork(sendCutShort(*m_renderingSequence));
}

Task<> ReaderController::sendCutShort(int sequence)
{
    json arguments = json::object();
    arguments["sequence"] = sequence;
    co_await runQuietly("return OstrelReader.cutShort(sequence)", std::move(arguments));
}

Task<> ReaderController::show(ReaderDocument document, std::optional<ReaderAnchor> restoring)
{
    m_placed = false;
    m_document = std::move(document);
    ++m_documentRevision;
    if (restoring)
        m_anchorToRestore = restoring;
    if (showAfterPageFailed(restoring))
        co_return;
    if (m_isReady && m_processDrewHeavy) {
        // The new page's ready handling draws the document.
        loadReaderPage(true);
        co_return;
    }
    if (!m_isReady)
        co_return;
    // The page would mark the same line numbers again in a text they were not made for; marks
    // already made for this one stay.
    if (m_marksRevision && *m_marksRevision != m_documentRevision)
        co_await clearChanges();
    co_await render();
    if (m_cutShort || anotherWaits()) {
        // Nothing to scroll when another document waits: placing a long page's position lays out
        // all of it, and the next one would wait for that. The position goes on with a newer
        // version of the same document.
        auto anchor = std::exchange(m_anchorToRestore, std::nullopt);
        if (anchor && !m_presentations.empty()) {
            auto& next = *m_presentations.back();
            if (!next.restoring && next.document.identity && m_document && next.document.identity == m_document->identity)
                next.restoring = anchor;
        }
        co_return;
    }
    co_await place(std::exchange(m_anchorToRestore, std::nullopt));
}

Task<> ReaderController::place(std::optional<ReaderAnchor> anchor)
{
    const int drawnRevision = m_documentRevision;
    if (!anchor)
        co_await runQuietly("window.scrollTo(0, 0)", json::object());
    else
        co_await restore(*anchor);
    // Another document given or a page loaded meanwhile is placed by its own showing.
    if (m_documentRevision == drawnRevision && m_isReady)
        m_placed = true;
}

namespace {

struct Comparison {
    LineDiffResult difference;
    std::optional<ReaderPageProtocol::BodyEdit> edit;
};

// The texts are shared, never changed: the worker reads them as they are, copying neither.
Comparison compareVersions(SharedText oldText, SharedText newText, std::optional<ReaderAnchor> anchor)
{
    auto difference = LineDiff::compare(oldText, newText, anchor);
    auto edit = ReaderPageProtocol::bodyEdit(oldText, newText);
    return { std::move(difference), std::move(edit) };
}

}

Task<LineDiffResult> ReaderController::update(ReaderDocument document)
{
    SharedText oldMarkdown = m_document ? m_document->markdown : SharedText();
    const int oldRevision = m_documentRevision;
    auto anchor = co_await topAnchor();
    if (!anchor)
        anchor = m_lastAnchor;
    std::weak_ptr<bool> alive = m_alive;
    // The page gets only what changed when it holds the version this one was made from: a long
    // document's every keystroke crossed to the page whole, written out, converted and copied
    // on the main loop.
    auto compared = co_await onWorker(WorkerPool::shared(), &compareVersions, std::move(oldMarkdown), document.markdown, anchor);
    if (alive.expired())
        throw Cancelled();
    m_document = std::move(document);
    ++m_documentRevision;
    if (!m_pageText || m_pageText->revision != oldRevision)
        compared.edit.reset();
    co_await render(std::move(compared.edit));
    if (compared.difference.anchor && !m_cutShort && !anotherWaits())
        co_await restore(*compared.difference.anchor);
    co_return compared.difference;
}

Task<> ReaderController::render(std::optional<ReaderPageProtocol::BodyEdit> edit)
{
    if (!m_document)
        co_return;
    m_renderedRevision = m_documentRevision;
    ++m_sequence;
    std::optional<std::filesystem::path> folder;
    if (m_document->fileURL)
        folder = m_document->fileURL->parent_path();
    if (folder != m_imageFolder) {
        m_imageFolder = folder;
        ++m_imageGeneration;
        m_reportedLocalImages = false;
    }
    m_assets->documentURL = m_document->fileURL;
    if (m_document->markdown.size() >= heavyDocument)
        m_processDrewHeavy = true;
    const bool whole = !edit || !m_pageText;
    auto slices = whole ? ReaderPageProtocol::bodySlices(m_document->markdown) : decltype(ReaderPageProtocol::bodySlices({})) {};
    json input = !whole ? ReaderPageProtocol::editInput(m_document->markdown, *edit, m_pageText->sequence, m_sequence, m_imageGeneration)
        : slices.empty()
        ? ReaderPageProtocol::updateInput(m_document->markdown, m_sequence, m_imageGeneration)
        : ReaderPageProtocol::slicedInput(m_document->markdown, slices.size(), m_sequence, m_imageGeneration);
    json arguments = { { "input", std::move(input) }, { "knownOutline", m_headingsSequence } };
    const int sequence = m_sequence;
    const int revision = m_renderedRevision;
    m_pageText.reset();
    m_renderingSequence = sequence;
    m_cutAsked = false;
    m_cutShort = false;
    // A newer document given while this one was compared is drawn instead.
    cutShortIfSuperseded();
    if (!slices.empty() && !co_await sendSlices(std::move(slices), sequence, revision)) {
        // The page holds the document before, or part of one: this one is drawn anew when given again.
        m_renderingSequence.reset();
        m_cutShort = true;
        co_return;
    }
    json result = co_await runQuietly(updateBody, std::move(arguments));
    m_renderingSequence.reset();
    if (ReaderPageProtocol::isCutShort(result)) {
        // What the page shows is part of no document: no outline is told for it.
        m_cutShort = true;
        co_return;
    }
    // The page holds another text than the one the edit was made from: it gets the whole.
    if (edit && ReaderPageProtocol::needsText(result)) {
        co_await render();
        co_return;
    }
    // The page lost the slices (a new page came meanwhile): its ready handling draws the document.
    if (ReaderPageProtocol::needsText(result)) {
        m_cutShort = true;
        co_return;
    }
    if (result.is_object() && m_sequence == sequence)
        m_pageText = PageText { sequence, revision };
    // A long document's outline comes as one JSON text, and only when it changed: reading tens
    // of thousands of headings again held the main loop at every keystroke's render, and a changed
    // long one is read on a worker. The page's word that it kept the outline counts only while the
    // controller holds one.
    ReaderPageProtocol::UpdateOutline outline;
    if (isLongOutline(result)) {
        std::weak_ptr<bool> alive = m_alive;
        outline = co_await onWorker(WorkerPool::shared(), outlineOf, std::move(result));
        if (alive.expired())
            throw Cancelled();
        // A later render, read sooner, told the outline of what the page shows now.
        if (sequence != m_sequence)
            co_return;
    } else {
        outline = ReaderPageProtocol::outlineFrom(result);
    }
    if (!outline.kept || m_headingsSequence == 0) {
        m_headings = ReaderEvent::Outline(std::move(outline.headings));
        m_headingsSequence = outline.asText ? sequence : 0;
    }
    tell(m_headings);
}

// One slice at a time: each is written out, converted and copied on its way as the whole was,
// so only a slice's worth is held for it at once.
Task<bool> ReaderController::sendSlices(std::vector<std::pair<std::size_t, std::size_t>> slices, int sequence, int revision)
{
    for (auto [offset, length] : slices) {
        // The text sliced is the one given for this render, while no newer one waits.
        if (m_cutAsked || !m_document || m_documentRevision != revision || m_sequence != sequence)
            co_return false;
        json arguments = { { "sequence", sequence }, { "text", std::string_view(m_document->markdown).substr(offset, length) } };
        co_await runQuietly(ReaderPageProtocol::sliceBody, std::move(arguments));
    }
    co_return !m_cutAsked;
}

Task<> ReaderController::restore(ReaderAnchor anchor)
{
    int renderSequence = m_sequence;
    m_anchorAfterDiagrams = std::pair(anchor, renderSequence);
    co_await scrollPage(anchor);
    m_lastAnchor = anchor;
    if (m_lastDiagramsSettled && m_lastDiagramsSettled->sequence == renderSequence && m_anchorAfterDiagrams
        && m_anchorAfterDiagrams->second == renderSequence) {
        m_anchorAfterDiagrams.reset();
        if (m_lastDiagramsSettled->count > 0)
            co_await scrollPage(anchor);
    }
}

Task<> ReaderController::scrollPage(ReaderAnchor anchor)
{
    json arguments = { { "line", anchor.line }, { "offset", anchor.offset } };
    co_await runQuietly("return await OstrelReader.scrollToAnchor(line, offset)", std::move(arguments));
}

Task<std::optional<ReaderAnchor>> ReaderController::topAnchor()
{
    if (!m_isReady)
        co_return std::nullopt;
    json result = co_await runQuietly("return OstrelReader.topAnchor()", json::object());
    co_return ReaderPageProtocol::anchorFrom(result);
}

Task<> ReaderController::scroll(ReaderAnchor anchor)
{
    if (m_isReady)
        co_await scrollPage(anchor);
    else
        m_anchorToRestore = anchor;
}

Task<> ReaderController::untilDrawn()
{
    if (m_isReady)
        co_await runQuietly("return await OstrelReader.drawn()", json::object());
}

Task<> ReaderController::reloadLocalImages()
{
    ++m_imageGeneration;
    m_reportedLocalImages = false;
    co_await render();
}

void ReaderController::setRemoteImagesAllowed(bool allowed)
{
    if (allowed == remoteImagesAllowed())
        return;
    m_assets->blocksRemoteImages = !allowed;
    // A load whose page has not been asked for yet gets the new policy as it is: loading again
    // would give up a load just started (a reader told its policy as it appears), and now and
    // then the web view never came to the page of either load.
    if (m_loadTimeout.isPending() && m_assets->pagesServed() == m_pagesServedAtLoad)
        return;
    if (!m_anchorToRestore)
        m_anchorToRestore = m_lastAnchor;
    loadReaderPage();
}

Task<> ReaderController::apply(ReaderAppearance appearance, ReaderAppearance::Theme resolvedTheme)
{
    m_appearance = std::move(appearance);
    m_resolvedTheme = resolvedTheme;
    if (m_isReady)
        co_await sendAppearance();
}

Task<> ReaderController::sendAppearance()
{
    json arguments = { { "values", m_appearance.scriptValues(m_resolvedTheme) } };
    co_await runQuietly("OstrelReader.setAppearance(values)", std::move(arguments));
}

Task<int> ReaderController::markChanges(std::vector<std::pair<int, int>> ranges)
{
    m_marksRevision = ranges.empty() ? std::nullopt : std::optional<int>(m_documentRevision);
    json arguments = { { "ranges", ReaderPageProtocol::changeRanges(ranges) } };
    json result = co_await runQuietly("return OstrelReader.markChanged(ranges)", std::move(arguments));
    co_return ReaderPageProtocol::integerFrom(result);
}

Task<> ReaderController::clearChanges()
{
    m_marksRevision.reset();
    co_await runQuietly("OstrelReader.clearChanged()", json::object());
}

Task<FindResult> ReaderController::runFind(std::string body, json arguments)
{
    if (!m_isReady)
        co_return FindResult::none();
    json result = co_await runQuietly(std::move(body), std::move(arguments));
    co_return ReaderPageProtocol::findResultFrom(result);
}

Task<FindResult> ReaderController::find(std::string query)
{
    json arguments = { { "query", std::move(query) } };
    co_return co_await runFind("return OstrelReader.find(query)", std::move(arguments));
}

Task<FindResult> ReaderController::findNext()
{
    co_return co_await runFind("return OstrelReader.findNext()", json::object());
}

Task<FindResult> ReaderController::findPrevious()
{
    co_return co_await runFind("return OstrelReader.findPrevious()", json::object());
}

Task<> ReaderController::clearFind()
{
    co_await runQuietly("OstrelReader.clearFind()", json::object());
}

void ReaderController::handle(std::string_view message)
{
    auto decoded = BridgeMessage::decode(message);
    if (!decoded)
        return;
    std::visit([this](auto& value) {
        using T = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<T, BridgeMessage::Ready>) {
            // A slow page given up on may still get there: it is as good as a new one.
            m_loadTimeout.cancel();
            m_reload.cancel();
            startDetachedWork(pageDidBecomeReady());
        } else if constexpr (std::is_same_v<T, BridgeMessage::Rendered>) {
            m_lastRenderedSequence = value.sequence;
            tell(ReaderEvent::Rendered { value.sequence });
        } else if constexpr (std::is_same_v<T, BridgeMessage::FirstScreen>) {
            tell(ReaderEvent::FirstScreen { value.sequence });
        } else if constexpr (std::is_same_v<T, BridgeMessage::Escape>) {
            tell(ReaderEvent::Escape {});
        } else if constexpr (std::is_same_v<T, BridgeMessage::Chrome>) {
            tell(ReaderEvent::Chrome { value.hidden });
        } else if constexpr (std::is_same_v<T, BridgeMessage::Link>) {
            tell(ReaderEvent::Link { value.href });
        } else if constexpr (std::is_same_v<T, BridgeMessage::Anchor>) {
            // A place reported while a document is taken to its own is no place of it: recorded,
            // it would send that document to its top (or the one before's place) next time.
            if (!m_isReady || !m_placed || !m_document)
                return;
            m_lastAnchor = value.anchor;
            tell(ReaderEvent::Anchor { value.anchor, m_document->identity });
        } else if constexpr (std::is_same_v<T, BridgeMessage::DiagramsSettled>) {
            m_lastDiagramsSettled = DiagramsSettled { value.sequence, value.count, value.milliseconds };
            ++m_diagramSettledCount;
            if (m_anchorAfterDiagrams && m_anchorAfterDiagrams->second == value.sequence) {
                auto anchor = m_anchorAfterDiagrams->first;
                m_anchorAfterDiagrams.reset();
                if (value.count > 0)
                    startDetachedWork(scrollPage(anchor));
            }
            tell(ReaderEvent::DiagramsSettled { value.sequence, value.count, value.milliseconds });
        }
    }, *decoded);
}

// A page loaded again (a crash, a change of the image policy) while this ran is not the page
// that said it was ready: its own "ready" starts the handling over, and until then the page is
// not ready, the position waits for it and so do the waiters.
Task<> ReaderController::pageDidBecomeReady()
{
    // A page that comes after all while the document it would draw is the one that ran a process
    // out of memory draws nothing, nor does one for which that document was given meanwhile.
    if (m_pageFailed && holdsOutOfMemoryDocument())
        co_return;
    const int load = m_pageLoads;
    co_await sendAppearance();
    if (m_pageFailed && holdsOutOfMemoryDocument())
        co_return;
    co_await render();
    if (load != m_pageLoads)
        co_return;
    if (m_anchorToRestore)
        co_await restore(*std::exchange(m_anchorToRestore, std::nullopt));
    if (load != m_pageLoads)
        co_return;
    m_placed = true;
    m_isReady = true;
    m_failedLoads = 0;
    m_pageFailed = false;
    if (m_documentRevision != m_renderedRevision || m_cutShort) {
        co_await render();
        if (load != m_pageLoads)
            co_return;
    }
    auto waiters = std::exchange(m_readyWaiters, {});
    for (auto& waiter : waiters)
        waiter(true);
    tell(ReaderEvent::Ready {});
}

Task<> ReaderController::waitUntilReady()
{
    if (m_isReady)
        co_return;
    auto ready = awaitCallback<bool>([this](auto deliver) { m_readyWaiters.push_back(std::move(deliver)); });
    if (!co_await ready)
        throw Cancelled();
}

bool ReaderController::decideNavigation(const std::optional<std::string>& url, bool targetsMainFrame)
{
    if (m_readerLoadsPending > 0 && url && *url == AssetSchemeHandler::readerURL && targetsMainFrame) {
        --m_readerLoadsPending;
        return true;
    }
    // The empty document of a frame the page makes (the diagrams' drawing frame) is no link
    // followed, and leads nowhere in any frame.
    if (url && *url == "about:blank")
        return false;
    cancelNavigation(url);
    return false;
}

void ReaderController::refuseNewWindow(const std::optional<std::string>& url)
{
    cancelNavigation(url);
}

void ReaderController::cancelNavigation(const std::optional<std::string>& url)
{
    if (!url)
        return;
    m_cancelledNavigations.push_back(*url);
    if (onNavigationRequest)
        onNavigationRequest(*url);
}

ReaderController::DocumentKey ReaderController::keyOfDocument() const
{
    if (!m_document)
        return DocumentKey {};
    return DocumentKey { m_document->identity, m_document->fileURL };
}

bool ReaderController::holdsDocument(const std::optional<DocumentKey>& key) const
{
    if (!key || !m_document)
        return false;
    // Versions of one document share its identity; a text that has none is known by its file.
    if (m_document->identity || key->identity)
        return m_document->identity == key->identity;
    return m_document->fileURL == key->fileURL;
}

bool ReaderController::holdsOutOfMemoryDocument() const
{
    return holdsDocument(m_outOfMemory);
}

bool ReaderController::showAfterPageFailed(const std::optional<ReaderAnchor>& restoring)
{
    if (!m_outOfMemory && !m_pageFailed)
        return false;
    if (holdsOutOfMemoryDocument()) {
        // No page draws it until asked: a page that shows another document, or is loading for
        // one, stays as it is under the failure.
        m_loadTimeout.cancel();
        m_reload.cancel();
        m_host.stopLoading();
        m_isReady = false;
        ++m_pageLoads;
        if (!m_pageFailed) {
            Logger(LogCategory::app).error("Reader document ran a page out of memory before; not drawing it until asked");
            m_pageFailed = true;
            tell(ReaderEvent::PageFailed {});
        }
        return true;
    }
    // A page that shows, or loads for, another document draws this one as usual.
    if (!m_pageFailed)
        return false;
    // A page given up on while it loaded for this document stays given up until asked; another
    // document is no failure of its own, and its process may be the one that stopped answering.
    if (!m_outOfMemory && holdsDocument(m_givenUpFor))
        return true;
    // The position kept was the failed document's.
    m_anchorToRestore = restoring;
    m_failedLoads = 0;
    loadReaderPage(true);
    return true;
}

void ReaderController::webContentProcessOutOfMemory()
{
    ++m_recoveries;
    m_outOfMemory = keyOfDocument();
    m_processDrewHeavy = false;
    if (!m_anchorToRestore)
        m_anchorToRestore = m_lastAnchor;
    m_loadTimeout.cancel();
    m_reload.cancel();
    m_isReady = false;
    // A ready handling under way belongs to the page that is gone.
    ++m_pageLoads;
    if (m_pageFailed)
        return;
    Logger(LogCategory::app).error("Reader page ran out of memory; not loading it again until asked");
    m_pageFailed = true;
    tell(ReaderEvent::PageFailed {});
}

void ReaderController::webContentProcessTerminated()
{
    ++m_recoveries;
    m_processDrewHeavy = false;
    if (!m_anchorToRestore)
        m_anchorToRestore = m_lastAnchor;
    // Given up already, or waiting to load again: no page of ours was in that process.
    if (m_pageFailed || m_reload.isPending())
        return;
    loadCameToNothing();
}

}
