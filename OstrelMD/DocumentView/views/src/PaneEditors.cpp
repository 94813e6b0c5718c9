/*
 * Supplies a pane's two kinds of editor, source text and a rich-text web page, and routes focus,
 * typed keys and state queries to the one the session shows. The factories hand out editors behind
 * abstract interfaces; the free functions cast back to the concrete classes and do nothing, or
 * answer false, when the cast fails. Questions to the page are asynchronous, so their answers
 * check a shared alive flag before they reach the caller. Keys for the source editor likewise wait
 * until its text has been filled in.
 */
#include <DocumentView/PaneEditors.h>

#include "LoadingIndicator.h"

#include <AppModel/StoredAppearance.h>
#include <EditorKit/SourceTextController.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/Task.h>
#include <RenderKit/RichTextController.h>

#include <adwaita.h>
#include <gio/gio.h>
#include <gtk/gtk.h>

namespace ostrel {

namespace {

// The source editor of a pane: its colours follow the desktop's light or dark look as it changes.
class PaneSourceEditor final : public SourceTextController {
public:
    PaneSourceEditor(const std::string& text, EditorFont font, double fontSize, Clock& clock)
        : SourceTextController(text, font, fontSize, clock)
    {
        // A long text shows that it loads, as the reader does, while it goes into the view.
        setFillCover(makeLoadingIndicator());
        // The style manager needs libadwaita initialised; calling this again after the first time
        // is harmless.
        adw_init();
        AdwStyleManager* styles = adw_style_manager_get_default();
        // The signal reports changes only, so the look at construction is read once by hand.
        setDark(adw_style_manager_get_dark(styles));
        m_lookChanges = connectSignal(styles, "notify::dark", [this, styles] { setDark(adw_style_manager_get_dark(styles)); });
    }

private:
    // Kept as a member because its handler holds a bare `this` and must not outlive the editor.
    SignalConnection m_lookChanges;
};

// Starts a question to the page; `reply` gets its answer, or none when it failed, unless the
// editor has gone meanwhile.
template<class T>
void replyWhileAlive(Task<std::optional<T>> question, std::function<void(std::optional<T>)> reply,
    const std::shared_ptr<bool>& alive)
{
    startDetached(std::move(question),
        [reply = std::move(reply), alive = std::weak_ptr<bool>(alive)](Outcome<std::optional<T>> outcome) {
            // Both checks count: the lock fails once the flag is freed, and the value is already
            // false while the destructor is still running and the flag still exists.
            auto living = alive.lock();
            if (!living || !*living)
                return;
            // A failed question and a page that answered with nothing both reach the caller as
            // nullopt.
            reply(outcome.hasValue() ? std::move(outcome).value() : std::nullopt);
        });
}

}

// With null settings the editor keeps the appearance it was built with. Otherwise a change to any
// stored key rebuilds the whole appearance from the settings, which must outlive this editor
// because the observers hold the bare pointer.
RichTextWebEditor::RichTextWebEditor(const ReaderAppearance& appearance, Settings* settings, LocalImageAccess imageAccess)
    : m_webView(std::make_unique<RichTextWebView>(appearance))
    , m_view(std::make_unique<RichTextEditorView>(*m_webView, appearance))
{
    m_webView->controller().setLocalImageAccess(std::move(imageAccess));
    if (!settings)
        return;
    for (auto key : StoredAppearance::keys) {
        m_appearanceChanges.push_back(settings->observe(key, [this, settings](std::string_view) {
            m_view->setAppearance(StoredAppearance(*settings).readerAppearance());
        }));
    }
}

// The order matters: the flag falls first so that late answers are dropped, then the observers go
// because they use the view, and the view goes before the web view it was built on.
RichTextWebEditor::~RichTextWebEditor()
{
    *m_alive = false;
    m_appearanceChanges.clear();
    m_view.reset();
}

void RichTextWebEditor::setDocumentURL(const std::filesystem::path& url)
{
    m_webView->controller().setDocumentURL(url);
}

void RichTextWebEditor::setOnEdit(std::function<void()> onEdit)
{
    m_webView->controller().onEdit = std::move(onEdit);
}

void RichTextWebEditor::load(const std::string& markdown)
{
    startDetached(m_webView->controller().load(markdown));
}

// The reply gets nullopt on failure and is not called at all once the editor has gone, so a caller
// must not count on being answered.
void RichTextWebEditor::requestMarkdown(std::function<void(std::optional<std::string>)> reply)
{
    replyWhileAlive(m_webView->controller().markdown(), std::move(reply), m_alive);
}

void RichTextWebEditor::requestMarkdownAfterKeys(std::function<void(std::optional<std::string>)> reply)
{
    replyWhileAlive(m_webView->controller().markdownAfterKeys(), std::move(reply), m_alive);
}

void RichTextWebEditor::perform(const std::string& name, const std::string& argumentsJSON)
{
    // With exceptions off, malformed text gives a discarded value, which is not an object. So
    // `{"level":2}` passes through, while `[2]` or broken JSON becomes `{}` and the command still
    // runs, without arguments.
    auto arguments = nlohmann::json::parse(argumentsJSON, nullptr, /*allow_exceptions=*/false);
    if (!arguments.is_object())
        arguments = nlohmann::json::object();
    startDetached(m_webView->controller().perform(name, std::move(arguments)));
}

// The outcome is ignored: `done` runs even if remembering failed, so a step chained after it is
// not lost. It is skipped only when the editor has gone.
void RichTextWebEditor::rememberSelection(std::function<void()> done)
{
    startDetached(m_webView->controller().rememberSelection(),
        [done = std::move(done), alive = std::weak_ptr<bool>(m_alive)](Outcome<void>) {
            if (auto living = alive.lock(); living && *living)
                done();
        });
}

void RichTextWebEditor::requestCaret(std::function<void(std::optional<std::size_t>)> reply)
{
    replyWhileAlive(m_webView->controller().caretInMarkdown(), std::move(reply), m_alive);
}

void RichTextWebEditor::requestTopLine(std::function<void(std::optional<std::size_t>)> reply)
{
    replyWhileAlive(m_webView->controller().topLine(), std::move(reply), m_alive);
}

void RichTextWebEditor::focus()
{
    // Once the page is ready the web view stands in the pane, where it can take the focus.
    startDetached([](RichTextWebEditor& editor, std::weak_ptr<bool> alive) -> Task<void> {
        co_await editor.controller().waitUntilReady();
        // The editor may have been destroyed during the wait, so the reference must not be used
        // before this check.
        if (auto living = alive.lock(); !living || !*living)
            co_return;
        // After the layout that the surface change posted.
        MainLoop::post([&editor, alive] {
            if (auto living = alive.lock(); living && *living)
                giveKeyboard(editor.widget());
        });
        // The widget's focus and the page's own focus are separate: the first brings keys to the
        // web view, this asks the page to take them.
        co_await editor.controller().focus();
    }(*this, m_alive));
}

// The factory keeps a reference to the clock, which must outlive it and the editors it makes.
EditorSession::SourceEditorFactory makeSourceEditorFactory(Clock& clock)
{
    return [&clock](const std::string& text, EditorFont font, double fontSize) -> std::unique_ptr<SourceEditing> {
        return std::make_unique<PaneSourceEditor>(text, font, fontSize, clock);
    };
}

EditorSession::RichEditorFactory makeRichEditorFactory(Settings* settings, RichTextWebEditor::LocalImageAccess imageAccess)
{
    // The image access is copied for each editor, not moved, so the factory can be called again.
    return [settings, imageAccess = std::move(imageAccess)](const ReaderAppearance& appearance) -> std::unique_ptr<RichTextEditing> {
        return std::make_unique<RichTextWebEditor>(appearance, settings, imageAccess);
    };
}

// Null when the session's controller is some other implementation of the interface; callers must
// check.
SourceTextController* sourceTextController(EditorSession& session)
{
    return dynamic_cast<SourceTextController*>(&session.controller());
}

RichTextWebEditor* richTextWebEditor(EditorSession& session)
{
    return dynamic_cast<RichTextWebEditor*>(session.rich());
}

// While the rich text shows, the source editor is never focused instead, even if the rich editor
// is not of the expected class.
void focusEditor(EditorSession& session)
{
    if (session.showsRich().get()) {
        if (auto* rich = richTextWebEditor(session))
            rich->focus();
        return;
    }
    if (auto* source = sourceTextController(session))
        giveKeyboard(GTK_WIDGET(source->textView()));
}

namespace {

// Replays the keys at the caret in order: text "ab", backspace, enter leaves "a" and a line break.
// The interactive calls respect text marked as not editable.
void typeIntoSource(SourceTextController& source, const std::vector<TypedKeys::Key>& keys)
{
    auto* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(source.textView()));
    // Groups the whole replay into one user action, so that a single undo takes it back. Every
    // begin needs its matching end below.
    gtk_text_buffer_begin_user_action(buffer);
    for (const auto& key : keys) {
        switch (key.kind) {
        case TypedKeys::Key::Kind::text:
            // The length is in bytes, not characters, which suits UTF-8 text that has no
            // terminator.
            gtk_text_buffer_insert_interactive_at_cursor(buffer, key.text.data(), static_cast<int>(key.text.size()), TRUE);
            break;
        case TypedKeys::Key::Kind::enter:
            gtk_text_buffer_insert_interactive_at_cursor(buffer, "\n", 1, TRUE);
            break;
        case TypedKeys::Key::Kind::backspace: {
            GtkTextIter caret;
            // The iterator is fetched anew for each key, since every edit before it invalidates
            // older ones. At the start of the text the backspace does nothing.
            gtk_text_buffer_get_iter_at_mark(buffer, &caret, gtk_text_buffer_get_insert(buffer));
            gtk_text_buffer_backspace(buffer, &caret, TRUE, TRUE);
            break;
        }
        case TypedKeys::Key::Kind::toStart:
        case TypedKeys::Key::Kind::toEnd: {
            GtkTextIter place;
            if (key.kind == TypedKeys::Key::Kind::toStart)
                gtk_text_buffer_get_start_iter(buffer, &place);
            else
                gtk_text_buffer_get_end_iter(buffer, &place);
            // Moves both the caret and the selection's other end, so no selection is left behind.
            gtk_text_buffer_place_cursor(buffer, &place);
            break;
        }
        case TypedKeys::Key::Kind::press:
            // Kept only for the rich-text page: the source editor takes presses itself.
            break;
        }
    }
    gtk_text_buffer_end_user_action(buffer);
    gtk_text_view_scroll_mark_onscreen(GTK_TEXT_VIEW(source.textView()), gtk_text_buffer_get_insert(buffer));
}

}

// The rich page takes the keys itself; for source text they are queued until filling ends. The
// keys are dropped if the session has gone by then or shows another source editor.
void giveTypedKeys(EditorSession& session, std::vector<TypedKeys::Key> keys)
{
    if (keys.empty())
        return;
    if (session.showsRich().get()) {
        if (auto* rich = richTextWebEditor(session))
            startDetached(rich->controller().type(std::move(keys)));
        return;
    }
    if (auto* source = sourceTextController(session)) {
        // Kept until the text is all in: typing goes to the caret of the whole text.
        std::weak_ptr<EditorSession> weak = session.weak_from_this();
        source->editWhenFilled([source, weak, keys = std::move(keys)] {
            // The pointer is compared before it is used: a session that lives on may have replaced
            // its editor, which would leave `source` dangling.
            if (auto living = weak.lock(); living && sourceTextController(*living) == source)
                typeIntoSource(*source, keys);
        });
    }
}

bool editorFillsText(EditorSession& session)
{
    if (session.showsRich().get())
        return false;
    auto* source = sourceTextController(session);
    return source && source->filling();
}

// For source text this is the opposite of editorFillsText, except that both are false when there
// is no source editor. For rich text the page decides.
bool editorTakesKeys(EditorSession& session)
{
    if (session.showsRich().get()) {
        auto* rich = richTextWebEditor(session);
        return rich && rich->controller().takesKeys();
    }
    auto* source = sourceTextController(session);
    return source && !source->filling();
}

namespace {

void grabOnMap(GtkWidget* widget, void*)
{
    // Disconnects itself first, so that the widget takes the focus on one map and not on every
    // later one. The match covers function and data, so the null here must equal the one given on
    // connecting.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<void*>(&grabOnMap), nullptr);
    gtk_widget_grab_focus(widget);
}

}

void giveKeyboard(GtkWidget* widget)
{
    // A surface is laid into the pane on a later turn of the main loop, and an unmapped widget
    // cannot take the keyboard.
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<void*>(&grabOnMap), nullptr);
    if (gtk_widget_get_mapped(widget)) {
        gtk_widget_grab_focus(widget);
        return;
    }
    g_signal_connect(widget, "map", G_CALLBACK(&grabOnMap), nullptr);
}

// Failure is logged and goes no further; the caller is not told. The error belongs to this
// function, which must free it.
void openExternalURI(const std::string& uri)
{
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        Logger(LogCategory::open).error("Could not open a link: %{public}s", error ? error->message : "unknown");
        if (error)
            g_error_free(error);
    }
}

}
