#pragma once

#include <RenderKit/AssetSchemeHandler.h>
#include <RenderKit/LineDiff.h>
#include <RenderKit/ReaderAnchor.h>
#include <RenderKit/ReaderAppearance.h>
#include <RenderKit/ReaderDocument.h>
#include <RenderKit/ReaderEvent.h>
#include <RenderKit/ReaderPageProtocol.h>
#include <RenderKit/RenderedHeading.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace ostrel {

// What the controller needs of the web view that shows the reader page. The web view glue
// (ReaderWebView) implements it; tests use a scripted page.
class ReaderPageHost {
public:
    virtual ~ReaderPageHost() = default;
    // Runs an asynchronous function body with named arguments in the page's own script world;
    // yields its value (null for none) or throws what the web view reported.
    virtual Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments) = 0;
    // Starts loading "ostrelmd-asset://app/reader.html" in the main frame.
    virtual void loadReaderPage() = 0;
    // The same, in a new web process: the one that drew the page before goes, and all its
    // memory with it.
    virtual void loadReaderPageInNewProcess() = 0;
    // Gives up the load under way, if any.
    virtual void stopLoading() = 0;
};

// The native half of the reader page: hands it documents, keeps the reading position across
// re-renders, reloads and web-process crashes, and turns its reports into events.
class ReaderController {
public:
    struct DiagramsSettled {
        int sequence = 0;
        int count = 0;
        double milliseconds = 0;
    };

    // A page that has not said it is ready this long after its load started is given up, and
    // loaded again, as is a page whose web process ended.
    static constexpr Duration pageLoadTimeout = std::chrono::seconds(60);
    // Loads in a row that may come to nothing before the reader gives up (PageFailed). The page
    // given up on stays so for its document, a new version of it too, until tried again; another
    // document given loads it again, with all its tries, in a new process.
    static constexpr int pageLoadTries = 3;
    // A page that has drawn a document this long holds gigabytes even after it shows another,
    // and drawing another long one on top may take its web process over its limit, where it
    // stops answering or is ended: the next document is shown in a page of a new process.
    static constexpr std::size_t heavyDocument = 8 * 1024 * 1024;
    // How long to wait before loading again after `failures` loads in a row came to nothing: the
    // first is answered at once; a busy or short-of-memory machine gets time before the others.
    static Duration reloadDelay(int failures);

    // Every controller alive now, oldest first (main thread only): an export takes the diagrams
    // the readers have drawn from them.
    static std::vector<ReaderController*> liveControllers();

    // `host` and `clock` must outlive the controller. Starts loading the page.
    ReaderController(ReaderAppearance appearance, std::unique_ptr<AssetSchemeHandler> assets, ReaderPageHost& host,
        Clock& clock = Clock::system());
    ~ReaderController();
    ReaderController(const ReaderController&) = delete;
    ReaderController& operator=(const ReaderController&) = delete;

    // Presentations run one after another in call order, in the controller's own task: one
    // that has started completes even when the caller is cancelled. Every operation that is
    // still waiting when the controller is destroyed ends with Cancelled. The document shown
    // already, given again, calls nothing in the page and tells its outline once more. Of the
    // presentations waiting for one under way, only the newest is drawn; the others give none.
    // A whole document still being drawn when another document, or another version, is given
    // is cut short: it gives none, tells no outline, and is drawn anew when given again.
    Task<std::optional<LineDiffResult>> present(ReaderDocument document, std::optional<ReaderAnchor> restoring = std::nullopt);
    Task<> show(ReaderDocument document, std::optional<ReaderAnchor> restoring = std::nullopt);
    Task<LineDiffResult> update(ReaderDocument document);
    Task<std::optional<ReaderAnchor>> topAnchor();
    Task<> scroll(ReaderAnchor anchor);
    // Ends once the page has drawn what it shows now, such as the place of the last scroll.
    Task<> untilDrawn();
    Task<> reloadLocalImages();
    void setRemoteImagesAllowed(bool allowed);
    bool remoteImagesAllowed() const { return !m_assets->blocksRemoteImages; }
    Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments = nlohmann::json::object());
    std::optional<AssetData> assetData(std::string_view url);

    // Page commands.
    Task<> apply(ReaderAppearance appearance, ReaderAppearance::Theme resolvedTheme);
    Task<int> markChanges(std::vector<std::pair<int, int>> ranges);
    Task<> clearChanges();
    Task<FindResult> find(std::string query);
    Task<FindResult> findNext();
    Task<FindResult> findPrevious();
    Task<> clearFind();

    // Bridge and web view: called by the web view glue.
    void handle(std::string_view message);
    Task<> waitUntilReady();
    // Whether a navigation may go ahead; refused ones are recorded and reported.
    bool decideNavigation(const std::optional<std::string>& url, bool targetsMainFrame);
    // A request for a new window: always refused and reported.
    void refuseNewWindow(const std::optional<std::string>& url);
    void webContentProcessTerminated();
    // The page's process grew past its memory limit and was ended. Drawing the same document again
    // would take all that memory again, time after time: the page is given up at once
    // (PageFailed), and that document, given again, fails at once until the page is tried again.
    // Another document is drawn in a page of a new process.
    void webContentProcessOutOfMemory();
    // After PageFailed: loads the page again, with all its tries, whatever document it holds. Does
    // nothing otherwise.
    void retryPage();

    bool isReady() const { return m_isReady; }
    // Whether the reader gave up loading the page (PageFailed) and nothing is loading now.
    bool pageFailed() const { return m_pageFailed; }
    const std::optional<ReaderAnchor>& lastAnchor() const { return m_lastAnchor; }
    const std::vector<std::string>& cancelledNavigations() const { return m_cancelledNavigations; }
    int recoveries() const { return m_recoveries; }
    int lastRenderedSequence() const { return m_lastRenderedSequence; }
    const std::vector<RenderedHeading>& headings() const { return m_headings.headings(); }
    const std::optional<DiagramsSettled>& lastDiagramsSettled() const { return m_lastDiagramsSettled; }
    int diagramSettledCount() const { return m_diagramSettledCount; }
    int sequence() const { return m_sequence; }
    int imageGeneration() const { return m_imageGeneration; }
    const ReaderAppearance& appearance() const { return m_appearance; }
    AssetSchemeHandler& assets() { return *m_assets; }

    std::function<void(const std::string&)> onNavigationRequest;
    std::function<void(const ReaderEvent&)> onEvent;

    // The page's update, whose outline text (long in a long document, and the same after most
    // keystrokes) crosses back only when it differs from the one the controller holds: the
    // controller names that one by the sequence it came with, the page keeps the last it sent.
    // A body sent in slices (ReaderPageProtocol::sliceBody) is joined here, and the slices go.
    static constexpr const char* updateBody
        = "const slices = window.__ostrelSlices;\n"
          "window.__ostrelSlices = null;\n"
          "if (typeof input.markdownSlices === \"number\") {\n"
          "  if (!slices || slices.sequence !== input.sequence || slices.parts.length !== input.markdownSlices)\n"
          "    return { needsText: true };\n"
          "  input.markdown = slices.parts.join(\"\");\n"
          "  delete input.markdownSlices;\n"
          "}\n"
          "const result = await OstrelReader.update(input);\n"
          "const sent = window.__ostrelSentOutline;\n"
          "if (result && typeof result.headings === \"string\") {\n"
          "  if (knownOutline !== 0 && sent && sent.sequence === knownOutline && sent.text === result.headings)\n"
          "    return Object.assign({}, result, { headings: null, outlineKept: true });\n"
          "  window.__ostrelSentOutline = { sequence: input.sequence, text: result.headings };\n"
          "}\n"
          "return result;";

    static constexpr const char* bridgeWorld = "OstrelMDBridge";
    static constexpr const char* messageHandlerName = "ostrelmd";

private:
    using PresentationOutcome = Outcome<std::optional<LineDiffResult>>;
    struct PendingPresentation {
        ReaderDocument document;
        std::optional<ReaderAnchor> restoring;
        std::function<void(PresentationOutcome)> finish;
    };

    Task<> runPresentations();
    Task<std::optional<LineDiffResult>> presentNow(ReaderDocument document, std::optional<ReaderAnchor> restoring);
    Task<> render(std::optional<ReaderPageProtocol::BodyEdit> edit = std::nullopt);
    // Sends the slices of m_document's body for the render `sequence`; false when it stopped
    // first, for a newer document or another text.
    Task<bool> sendSlices(std::vector<std::pair<std::size_t, std::size_t>> slices, int sequence, int revision);
    // Has the page end the render under way when a newer document waits for it.
    void cutShortIfSuperseded();
    // Whether a presentation of another document, or another version, waits for this one.
    bool anotherWaits() const;
    Task<> sendCutShort(int sequence);
    Task<> restore(ReaderAnchor anchor);
    // Takes the page to m_document's place, or its top, which makes it m_document's own place.
    Task<> place(std::optional<ReaderAnchor> anchor);
    Task<> scrollPage(ReaderAnchor anchor);
    Task<> sendAppearance();
    Task<FindResult> runFind(std::string body, nlohmann::json arguments);
    Task<> pageDidBecomeReady();
    Task<nlohmann::json> runQuietly(std::string body, nlohmann::json arguments);
    void loadReaderPage(bool inNewProcess = false);
    void loadCameToNothing();
    // A document by its identity and file, not its text: what versions of it share.
    struct DocumentKey {
        std::optional<std::string> identity;
        std::optional<std::filesystem::path> fileURL;
    };
    // The key of m_document; an empty key when there is none.
    DocumentKey keyOfDocument() const;
    // Whether m_document is a version of the document `key` names.
    bool holdsDocument(const std::optional<DocumentKey>& key) const;
    // Whether m_document is the one whose drawing ran the page's process out of memory.
    bool holdsOutOfMemoryDocument() const;
    // What show does after the page failed: fails at once for the document that ran a process out
    // of memory, leaves a page given up on as it is for the document it failed for, and loads a
    // page in a new process for another one. False: nothing done.
    bool showAfterPageFailed(const std::optional<ReaderAnchor>& restoring);
    void cancelNavigation(const std::optional<std::string>& url);
    void tell(ReaderEvent::Value value);
    void startDetachedWork(Task<> task);

    std::unique_ptr<AssetSchemeHandler> m_assets;
    ReaderPageHost& m_host;
    Clock& m_clock;
    Timer m_loadTimeout;
    Timer m_reload;
    // Loads in a row that ended without the page becoming ready.
    int m_failedLoads = 0;
    // Whether the page's process has drawn a heavyDocument.
    bool m_processDrewHeavy = false;
    bool m_pageFailed = false;
    // The document whose drawing ran the page's process out of memory, until the page is tried again.
    std::optional<DocumentKey> m_outOfMemory;
    // The document the page was given up on for, its tries spent (PageFailed), until it loads again.
    std::optional<DocumentKey> m_givenUpFor;
    bool m_isReady = false;
    // Whether the page stands at m_document's own place: false from the moment another document
    // (or a page of its own) is given until its place is restored. What the page reports meanwhile
    // is the top of a page still being drawn, or the document before.
    bool m_placed = false;
    // The document revision the page's change marks were made for: they name lines of that text.
    std::optional<int> m_marksRevision;
    std::optional<ReaderAnchor> m_lastAnchor;
    std::vector<std::string> m_cancelledNavigations;
    int m_recoveries = 0;
    int m_lastRenderedSequence = 0;
    // Told as it is, the same list while the page keeps it.
    ReaderEvent::Outline m_headings;
    // The sequence of the render whose outline text m_headings was read from; 0 for none.
    int m_headingsSequence = 0;
    std::optional<DiagramsSettled> m_lastDiagramsSettled;
    int m_diagramSettledCount = 0;
    int m_readerLoadsPending = 0;
    // m_assets->pagesServed() when the load under way began.
    int m_pagesServedAtLoad = 0;
    // Raised by every load of the page.
    int m_pageLoads = 0;
    std::optional<ReaderDocument> m_document;
    // Raised whenever m_document changes; the page shows the revision last rendered.
    int m_documentRevision = 0;
    int m_renderedRevision = 0;
    // The last render the page answered: the page holds that revision's body as the text later
    // edits are made from, and knows it by the render's sequence.
    struct PageText {
        int sequence = 0;
        int revision = 0;
    };
    std::optional<PageText> m_pageText;
    ReaderAppearance m_appearance;
    ReaderAppearance::Theme m_resolvedTheme = ReaderAppearance::Theme::light;
    std::optional<ReaderAnchor> m_anchorToRestore;
    std::optional<std::pair<ReaderAnchor, int>> m_anchorAfterDiagrams;
    int m_sequence = 0;
    // The sequence of the update call under way, and whether it was asked to end early.
    std::optional<int> m_renderingSequence;
    bool m_cutAsked = false;
    // The page was left holding part of m_document: the last render was cut short.
    bool m_cutShort = false;
    std::deque<std::shared_ptr<PendingPresentation>> m_presentations;
    std::shared_ptr<PendingPresentation> m_currentPresentation;
    bool m_presentationsRunning = false;
    int m_imageGeneration = 0;
    std::optional<std::filesystem::path> m_imageFolder;
    bool m_reportedLocalImages = false;
    // Each is told true when the page is ready, false when the controller goes away.
    std::vector<std::function<void(bool)>> m_readyWaiters;
    std::vector<std::stop_source> m_detached;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
