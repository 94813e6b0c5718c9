#include <RenderKit/RichTextController.h>

#include <RenderKit/FrontMatter.h>

#include "CallbackAwaitPrivate.h"

#include <PlatformKit/MainLoop.h>

#include <utility>

namespace ostrel {

using nlohmann::json;
using render::awaitCallback;

namespace {

constexpr std::size_t maximumMessageBytes = 2048;
// How long, in milliseconds, the page holds a read of its markdown for the keys handed on before it.
constexpr int markdownKeysWait = 3000;

}

RichTextController::RichTextController(ReaderAppearance appearance, std::unique_ptr<AssetSchemeHandler> assets,
    EditorPageHost& host)
    : m_assets(std::move(assets))
    , m_host(host)
    , m_appearance(std::move(appearance))
{
    loadEditorPage();
}

RichTextController::~RichTextController()
{
    *m_alive = false;
    for (auto& stop : m_detached)
        stop.request_stop();
    if (m_readyWaiters.empty())
        return;
    // Told from the main loop, not from inside this destructor: a waiter may own the controller.
    MainLoop::post([readyWaiters = std::move(m_readyWaiters)] {
        for (auto& waiter : readyWaiters)
            waiter(false);
    });
}

void RichTextController::startDetachedWork(Task<> task)
{
    std::erase_if(m_detached, [](const std::stop_source& stop) { return stop.stop_requested(); });
    m_detached.push_back(startDetached(std::move(task)));
}

void RichTextController::sendLater(Task<> (RichTextController::*send)())
{
    std::weak_ptr<bool> alive = m_alive;
    MainLoop::post([this, alive, send] {
        if (!alive.expired())
            startDetachedWork((this->*send)());
    });
}

void RichTextController::loadEditorPage()
{
    m_isReady = false;
    m_pageHasText = false;
    ++m_loadsPending;
    m_host.loadEditorPage();
}

json RichTextController::loadInput(std::string_view markdown)
{
    auto split = FrontMatter::split(markdown);
    json input = { { "source", std::string(markdown) }, { "body", split.body } };
    if (split.frontMatter) {
        input["lineOffset"] = split.frontMatter->lineCount;
        json entries = json::array();
        for (const auto& entry : split.frontMatter->entries) {
            if (const auto* text = entry.value.asText())
                entries.push_back(json::array({ entry.key, *text }));
            else if (const auto* list = entry.value.asList())
                entries.push_back(json::array({ entry.key, *list }));
        }
        input["frontMatter"] = std::move(entries);
    }
    return input;
}

// The page answers in its own time, and the controller may be gone by then: the caller then
// ends with Cancelled instead of going on with freed state.
Task<json> RichTextController::runInPage(std::string body, json arguments)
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

Task<json> RichTextController::runQuietly(std::string body, json arguments)
{
    try {
        co_return co_await runInPage(std::move(body), std::move(arguments));
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        co_return json();
    }
}

Task<> RichTextController::runWhenReady(std::string body, json arguments)
{
    if (m_isReady)
        co_await runQuietly(std::move(body), std::move(arguments));
}

Task<json> RichTextController::runAfterKeys(std::string call, json arguments, std::optional<int> waitMilliseconds)
{
    // Counted from the page's start, as the page counts: keys handed on while an earlier page, or
    // none, was there would hold every call of the new one.
    arguments["handedKeys"] = m_host.keyEventsHandedOn() - m_keysBeforePage;
    std::string body = "return OstrelEditor.afterKeys(handedKeys, () => " + call;
    if (waitMilliseconds) {
        arguments["wait"] = *waitMilliseconds;
        body += ", wait";
    }
    co_return co_await runQuietly(body + ")", std::move(arguments));
}

Task<> RichTextController::load(std::string markdown)
{
    m_text = markdown;
    if (m_isReady)
        co_await sendLoad(std::move(markdown));
}

Task<> RichTextController::sendLoad(std::string markdown)
{
    // Calls reach the page in the order they are made: from here on it answers with this text.
    m_pageHasText = true;
    m_history.set({}); // a load starts the page's history afresh
    json arguments;
    try {
        arguments = { { "input", loadInput(markdown) } };
    } catch (const json::exception&) {
        co_return; // text the page could not take (not UTF-8); the page keeps what it has
    }
    co_await runQuietly("return OstrelEditor.load(input)", std::move(arguments));
}

Task<std::optional<std::string>> RichTextController::markdown()
{
    co_return co_await readMarkdown(/*afterKeys=*/false);
}

Task<std::optional<std::string>> RichTextController::markdownAfterKeys()
{
    co_return co_await readMarkdown(/*afterKeys=*/true);
}

Task<std::optional<std::string>> RichTextController::readMarkdown(bool afterKeys)
{
    // A freshly loaded page that has not been given the stored text yet would answer with an
    // empty editor, and that answer would replace the text.
    if (!m_isReady || (m_text && !m_pageHasText))
        co_return m_text;
    json value;
    // A save waits longer than a command: on a busy machine the keys typed just before it
    // reach the page one at a time, each after the page has taken the one before.
    if (afterKeys)
        value = co_await runAfterKeys("OstrelEditor.markdown(true)", json::object(), markdownKeysWait);
    else
        value = co_await runQuietly("return OstrelEditor.markdown()", json::object());
    // A long document's markdown: taken from the answer, not copied out of it.
    if (value.is_string())
        m_text = std::move(value.get_ref<std::string&>());
    co_return m_text;
}

Task<> RichTextController::perform(std::string name, json value)
{
    if (!value.is_object())
        value = json::object();
    json arguments = { { "name", std::move(name) }, { "value", std::move(value) } };
    // A shortcut's command goes to the page at once, while the keys pressed before it may still be
    // on their way: the letter typed just before Bold would come out bold, and a Return typed
    // before it would end the paragraph the toggle was meant for, and drop the toggle.
    if (m_isReady)
        co_await runAfterKeys("OstrelEditor.command(name, value)", std::move(arguments));
}

Task<std::optional<std::size_t>> RichTextController::caretInMarkdown()
{
    if (!m_isReady || (m_text && !m_pageHasText))
        co_return std::nullopt;
    json value = co_await runQuietly("return OstrelEditor.caretInMarkdown()", json::object());
    if (!value.is_number_unsigned())
        co_return std::nullopt;
    co_return value.get<std::size_t>();
}

Task<std::optional<std::size_t>> RichTextController::topLine()
{
    if (!m_isReady || (m_text && !m_pageHasText))
        co_return std::nullopt;
    json value = co_await runQuietly("return OstrelEditor.topLine()", json::object());
    if (!value.is_number_unsigned())
        co_return std::nullopt;
    co_return value.get<std::size_t>();
}

Task<> RichTextController::rememberSelection()
{
    if (m_isReady)
        co_await runAfterKeys("OstrelEditor.rememberSelection()", json::object());
}

Task<> RichTextController::focus()
{
    co_await runWhenReady("OstrelEditor.focus()", json::object());
}

Task<> RichTextController::undo()
{
    if (m_isReady)
        co_await runAfterKeys("OstrelEditor.undo()", json::object());
}

Task<> RichTextController::redo()
{
    if (m_isReady)
        co_await runAfterKeys("OstrelEditor.redo()", json::object());
}

Task<> RichTextController::clearFind()
{
    co_await runWhenReady("OstrelEditor.clearFind()", json::object());
}

Task<FindResult> RichTextController::runFind(std::string body, json arguments)
{
    if (!m_isReady)
        co_return FindResult::none();
    json result = co_await runQuietly(std::move(body), std::move(arguments));
    co_return ReaderPageProtocol::findResultFrom(result);
}

Task<FindResult> RichTextController::find(std::string query)
{
    json arguments = { { "query", std::move(query) } };
    co_return co_await runFind("return OstrelEditor.find(query)", std::move(arguments));
}

Task<FindResult> RichTextController::findNext()
{
    co_return co_await runFind("return OstrelEditor.findNext()", json::object());
}

Task<FindResult> RichTextController::findPrevious()
{
    co_return co_await runFind("return OstrelEditor.findPrevious()", json::object());
}

void RichTextController::setTopInset(double inset)
{
    double old = std::exchange(m_topInset, inset);
    if (old == inset || !m_isReady)
        return;
    sendLater(&RichTextController::sendTopInset);
}

void RichTextController::setFocusesParagraph(bool on)
{
    bool old = std::exchange(m_focusesParagraph, on);
    if (old == on || !m_isReady)
        return;
    sendLater(&RichTextController::sendFocus);
}

void RichTextController::setFadedOpacity(double opacity)
{
    double old = std::exchange(m_fadedOpacity, opacity);
    if (old == opacity || !m_isReady)
        return;
    sendLater(&RichTextController::sendFocus);
}

Task<> RichTextController::sendTopInset()
{
    json arguments = { { "inset", m_topInset } };
    co_await runQuietly("document.documentElement.style.setProperty('--ostrel-top-inset', inset + 'px')", std::move(arguments));
}

Task<> RichTextController::sendFocus()
{
    json arguments = { { "on", m_focusesParagraph }, { "fade", m_fadedOpacity } };
    co_await runQuietly("OstrelEditor.setFocus(on, fade)", std::move(arguments));
}

Task<> RichTextController::apply(ReaderAppearance appearance, ReaderAppearance::Theme resolvedTheme)
{
    m_appearance = std::move(appearance);
    m_resolvedTheme = resolvedTheme;
    if (m_isReady)
        co_await sendAppearance();
}

Task<> RichTextController::type(std::vector<TypedKeys::Key> keys)
{
    m_typed.append(keys);
    if (m_isReady && (!m_text || m_pageHasText))
        co_await sendTyped();
}

Task<> RichTextController::sendTyped()
{
    if (m_typed.empty())
        co_return;
    // Taken before the call goes: keys pressed from now on reach the page after these.
    json arguments = { { "keys", TypedKeys::pageInput(m_typed.take()) } };
    co_await runQuietly("return OstrelEditor.type(keys)", std::move(arguments));
}

Task<> RichTextController::sendAppearance()
{
    json arguments = { { "values", m_appearance.scriptValues(m_resolvedTheme) } };
    co_await runQuietly("OstrelReader.setAppearance(values)", std::move(arguments));
}

Subscription RichTextController::observeEdits(std::function<void()> listener)
{
    return m_lastEdit.observe([listener = std::move(listener)](const auto&) { listener(); });
}

Subscription RichTextController::observeHistory(std::function<void()> listener)
{
    return m_history.observe([listener = std::move(listener)](const auto&) { listener(); });
}

void RichTextController::handle(std::string_view message)
{
    if (message.size() > maximumMessageBytes)
        return;
    json body = json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object())
        return;
    auto type = body.find("type");
    if (type == body.end() || !type->is_string())
        return;
    const auto& name = type->get_ref<const std::string&>();
    if (name == "ready") {
        m_pageHasText = false; // a new page, even when one was ready already
        m_history.set({});
        m_keysBeforePage = m_host.keyEventsHandedOn();
        startDetachedWork(pageDidBecomeReady());
    } else if (name == "edited") {
        // A page that does not say is taken as able to.
        auto able = [&](const char* key) {
            auto found = body.find(key);
            return found == body.end() || !found->is_boolean() || found->get<bool>();
        };
        m_history.set({ able("canUndo"), able("canRedo") });
        m_lastEdit.set(std::chrono::steady_clock::now());
        if (onEdit)
            onEdit();
    } else if (name == "escape") {
        if (onEscape)
            onEscape();
    } else if (name == "link") {
        auto href = body.find("href");
        if (href != body.end() && href->is_string() && onLink)
            onLink(href->get<std::string>());
    }
}

Task<> RichTextController::pageDidBecomeReady()
{
    m_isReady = true;
    co_await sendAppearance();
    co_await sendTopInset();
    // A text the owner loaded while the sends above were under way has reached the page already;
    // sending it again would throw away what the person did since.
    if (m_text && !m_pageHasText)
        co_await sendLoad(*m_text);
    co_await sendTyped();
    co_await sendFocus();
    auto waiters = std::exchange(m_readyWaiters, {});
    for (auto& waiter : waiters)
        waiter(true);
}

Task<> RichTextController::waitUntilReady()
{
    if (m_isReady)
        co_return;
    auto ready = awaitCallback<bool>([this](auto deliver) { m_readyWaiters.push_back(std::move(deliver)); });
    if (!co_await ready)
        throw Cancelled();
}

bool RichTextController::decideNavigation(const std::optional<std::string>& url, bool targetsMainFrame)
{
    if (m_loadsPending <= 0 || !url || *url != AssetSchemeHandler::editorURL || !targetsMainFrame)
        return false;
    --m_loadsPending;
    return true;
}

void RichTextController::webContentProcessTerminated()
{
    ++m_recoveries;
    loadEditorPage();
}

}
