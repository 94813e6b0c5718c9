#include <DocumentView/PaneEditors.h>

#include <EditorKit/SourceTextController.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Task.h>
#include <RenderKit/RichTextController.h>

#include <gio/gio.h>
#include <gtk/gtk.h>

namespace ostrel {

RichTextWebEditor::RichTextWebEditor(const ReaderAppearance& appearance)
    : m_webView(std::make_unique<RichTextWebView>(appearance))
    , m_view(std::make_unique<RichTextEditorView>(*m_webView, appearance))
{
}

RichTextWebEditor::~RichTextWebEditor()
{
    *m_alive = false;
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

void RichTextWebEditor::requestMarkdown(std::function<void(std::optional<std::string>)> reply)
{
    startDetached(m_webView->controller().markdown(),
        [reply = std::move(reply), alive = std::weak_ptr<bool>(m_alive)](Outcome<std::optional<std::string>> outcome) {
            auto living = alive.lock();
            if (!living || !*living)
                return;
            reply(outcome.hasValue() ? std::move(outcome).value() : std::nullopt);
        });
}

void RichTextWebEditor::perform(const std::string& name, const std::string& argumentsJSON)
{
    auto arguments = nlohmann::json::parse(argumentsJSON, nullptr, /*allow_exceptions=*/false);
    if (!arguments.is_object())
        arguments = nlohmann::json::object();
    startDetached(m_webView->controller().perform(name, std::move(arguments)));
}

void RichTextWebEditor::rememberSelection(std::function<void()> done)
{
    startDetached(m_webView->controller().rememberSelection(),
        [done = std::move(done), alive = std::weak_ptr<bool>(m_alive)](Outcome<void>) {
            if (auto living = alive.lock(); living && *living)
                done();
        });
}

void RichTextWebEditor::focus()
{
    // Once the page is ready the web view stands in the pane, where it can take the focus.
    startDetached([](RichTextWebEditor& editor, std::weak_ptr<bool> alive) -> Task<void> {
        co_await editor.controller().waitUntilReady();
        if (auto living = alive.lock(); !living || !*living)
            co_return;
        // After the layout that the surface change posted.
        MainLoop::post([&editor, alive] {
            if (auto living = alive.lock(); living && *living)
                giveKeyboard(editor.widget());
        });
        co_await editor.controller().focus();
    }(*this, m_alive));
}

EditorSession::SourceEditorFactory makeSourceEditorFactory(Clock& clock)
{
    return [&clock](const std::string& text, EditorFont font, double fontSize) -> std::unique_ptr<SourceEditing> {
        return std::make_unique<SourceTextController>(text, font, fontSize, clock);
    };
}

EditorSession::RichEditorFactory makeRichEditorFactory()
{
    return [](const ReaderAppearance& appearance) -> std::unique_ptr<RichTextEditing> {
        return std::make_unique<RichTextWebEditor>(appearance);
    };
}

SourceTextController* sourceTextController(EditorSession& session)
{
    return dynamic_cast<SourceTextController*>(&session.controller());
}

RichTextWebEditor* richTextWebEditor(EditorSession& session)
{
    return dynamic_cast<RichTextWebEditor*>(session.rich());
}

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

void grabOnMap(GtkWidget* widget, void*)
{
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
