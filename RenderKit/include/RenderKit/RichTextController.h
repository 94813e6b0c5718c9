#pragma once

#include <RenderKit/AssetSchemeHandler.h>
#include <RenderKit/ReaderAppearance.h>
#include <RenderKit/ReaderPageProtocol.h>
#include <RenderKit/TypedKeys.h>

#include <PlatformKit/Observable.h>
#include <PlatformKit/Task.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// What the rich-text controller needs of the web view that shows the editor page. The web view
// glue (RichTextWebView) implements it; tests use a scripted page.
class EditorPageHost {
public:
    virtual ~EditorPageHost() = default;
    // Runs an asynchronous function body with named arguments in the page's own script world;
    // yields its value (null for none) or throws what the web view reported.
    virtual Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments) = 0;
    // Starts loading "ostrelmd-asset://app/editor.html" in the main frame.
    virtual void loadEditorPage() = 0;
    // How many key presses and releases the web view has handed on to its page so far. A call
    // that must come after the keys the person pressed before it waits in the page for as many.
    virtual std::uint64_t keyEventsHandedOn() const { return 0; }
};

// The native half of the rich-text editor: loads a document's markdown into the editor page,
// reads it back, passes commands, find, focus mode, the top inset and the appearance on, and
// reports edits, Escape and activated links. It keeps the page's whole state and sends it again
// after every page load, so a reload or a web-process crash goes unnoticed by its owner.
// Page calls never fail toward the owner: a failed call counts as a neutral value.
class RichTextController {
public:
    // `host` must outlive the controller. Starts loading the page.
    RichTextController(ReaderAppearance appearance, std::unique_ptr<AssetSchemeHandler> assets, EditorPageHost& host);
    ~RichTextController();
    RichTextController(const RichTextController&) = delete;
    RichTextController& operator=(const RichTextController&) = delete;

    // Sets the editor's content; before the page is ready it is only kept (the last one wins)
    // and sent by the ready handling.
    Task<> load(std::string markdown);
    // The page's current markdown; the last one known when the page is not ready, has not been
    // given that text yet, or cannot answer.
    Task<std::optional<std::string>> markdown();
    // The same, read once the page has taken the keys handed on to it so far (three seconds at
    // most, where commands wait one). Read for a save: the page's typing undo step ends there.
    Task<std::optional<std::string>> markdownAfterKeys();
    // A formatting command by name with its value object, passed on unchanged. Dropped, not
    // kept, before the page is ready; so are the three below.
    Task<> perform(std::string name, nlohmann::json value = nlohmann::json::object());
    Task<> rememberSelection();
    // Where the caret stands in the page's markdown (UTF-16 code units); nothing before the page
    // is ready, before it has the text, or when it cannot tell.
    Task<std::optional<std::size_t>> caretInMarkdown();
    // The line of the page's markdown at the editor's top, counted from 0 with the front matter;
    // nothing as for the caret.
    Task<std::optional<std::size_t>> topLine();
    Task<> focus();
    // A step back or forth in the page's own history, as its Ctrl+Z and redo keys take: the
    // browser's undo list holds only some of the page's typing.
    Task<> undo();
    Task<> redo();
    Task<> clearFind();
    // FindResult::none() before the page is ready or when its answer is malformed.
    Task<FindResult> find(std::string query);
    Task<FindResult> findNext();
    Task<FindResult> findPrevious();
    Task<> apply(ReaderAppearance appearance, ReaderAppearance::Theme resolvedTheme);
    // Keys a person typed before the page could take them, given at the page's caret: kept until
    // the page has its text, then sent after it, in order. Kept again for a page loaded anew.
    Task<> type(std::vector<TypedKeys::Key> keys);
    // Whether a key pressed now reaches the page's text: the page is ready, has been given the
    // text and holds no typing back.
    bool takesKeys() const { return m_isReady && (!m_text || m_pageHasText) && m_typed.empty(); }
    // Returns once the page is ready; ends with Cancelled when the controller goes first.
    Task<> waitUntilReady();

    // Height the page keeps free at its top, paragraph focus mode and the opacity of the other
    // paragraphs in it. A change is sent from the main loop, with the values current by then.
    double topInset() const { return m_topInset; }
    void setTopInset(double inset);
    bool focusesParagraph() const { return m_focusesParagraph; }
    void setFocusesParagraph(bool on);
    double fadedOpacity() const { return m_fadedOpacity; }
    void setFadedOpacity(double opacity);

    // The document whose folder relative image sources resolve against, and the grant lookup
    // for images outside it: both live in the scheme handler.
    const std::optional<std::filesystem::path>& documentURL() const { return m_assets->documentURL; }
    void setDocumentURL(std::optional<std::filesystem::path> url) { m_assets->documentURL = std::move(url); }
    void setLocalImageAccess(std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> access)
    {
        m_assets->localImageAccess = std::move(access);
    }

    std::function<void()> onEdit;
    // When the page last reported a change of its text (min before any), and a listener for each
    // report: the window weighs the page's typing against its own newest step by it.
    std::chrono::steady_clock::time_point lastEditAt() const { return m_lastEdit.get(); }
    Subscription observeEdits(std::function<void()> listener);
    // Whether the page's history held a step to undo, and one to redo, at its last report of a
    // change; neither after a load, which starts the history afresh. The Edit menu follows them.
    struct PageHistory {
        bool canUndo = false;
        bool canRedo = false;
        bool operator==(const PageHistory&) const = default;
    };
    bool pageCanUndo() const { return m_history.get().canUndo; }
    bool pageCanRedo() const { return m_history.get().canRedo; }
    Subscription observeHistory(std::function<void()> listener);
    std::function<void(const std::string&)> onLink;
    std::function<void()> onEscape;

    bool isReady() const { return m_isReady; }
    // Expires, or reads false, once the controller is gone: for holders that keep it weakly.
    std::weak_ptr<bool> lifetime() const { return m_alive; }
    int recoveries() const { return m_recoveries; }
    AssetSchemeHandler& assets() { return *m_assets; }

    // Bridge and web view: called by the web view glue.
    void handle(std::string_view message);
    // Whether a navigation may go ahead: only loads of the editor page the controller started,
    // one admission each, in the main frame.
    bool decideNavigation(const std::optional<std::string>& url, bool targetsMainFrame);
    void webContentProcessTerminated();

    // The load call's input: the whole text, the body after the front matter and, when there is
    // front matter, its line count and entries.
    static nlohmann::json loadInput(std::string_view markdown);

private:
    Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments);
    Task<nlohmann::json> runQuietly(std::string body, nlohmann::json arguments);
    Task<> runWhenReady(std::string body, nlohmann::json arguments);
    // The call made as the page has taken the keys handed on to it so far, or once it has waited
    // for them as long as the page waits, or `waitMilliseconds`.
    Task<nlohmann::json> runAfterKeys(std::string call, nlohmann::json arguments, std::optional<int> waitMilliseconds = {});
    Task<FindResult> runFind(std::string body, nlohmann::json arguments);
    Task<std::optional<std::string>> readMarkdown(bool afterKeys);
    Task<> sendLoad(std::string markdown);
    Task<> sendTopInset();
    Task<> sendFocus();
    Task<> sendAppearance();
    Task<> sendTyped();
    Task<> pageDidBecomeReady();
    void loadEditorPage();
    void startDetachedWork(Task<> task);
    // Runs the send on the main loop after the current call, like a task the setter starts.
    void sendLater(Task<> (RichTextController::*send)());

    std::unique_ptr<AssetSchemeHandler> m_assets;
    EditorPageHost& m_host;
    bool m_isReady = false;
    int m_recoveries = 0;
    int m_loadsPending = 0;
    std::optional<std::string> m_text;
    // Whether the current page instance has been sent `m_text`.
    bool m_pageHasText = false;
    // The key events the web view had handed on when the current page said it was ready.
    std::uint64_t m_keysBeforePage = 0;
    ReaderAppearance m_appearance;
    ReaderAppearance::Theme m_resolvedTheme = ReaderAppearance::Theme::light;
    double m_topInset = 0;
    bool m_focusesParagraph = false;
    double m_fadedOpacity = 0.35;
    TypedKeys m_typed;
    // Each is told true when the page is ready, false when the controller goes away.
    std::vector<std::function<void(bool)>> m_readyWaiters;
    std::vector<std::stop_source> m_detached;
    Observable<std::chrono::steady_clock::time_point> m_lastEdit { std::chrono::steady_clock::time_point::min(), NotifyOn::everyWrite };
    Observable<PageHistory> m_history;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
