#pragma once

#include <EditorKit/EditorSession.h>
#include <EditorKit/RichTextEditing.h>
#include <RenderKit/RichTextEditorView.h>
#include <RenderKit/RichTextWebView.h>
#include <RenderKit/TypedKeys.h>

#include <PlatformKit/Subscription.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace ostrel {

class Settings;
class SourceTextController;

// The rich-text editor of an editing session: the editor page in its web view.
class RichTextWebEditor final : public RichTextEditing {
public:
    using LocalImageAccess = std::function<std::optional<std::filesystem::path>(const std::filesystem::path& image)>;

    // With `settings`, the page follows the stored appearance as it changes (the theme, the sizes).
    // `imageAccess` names the grant a local picture is read through; none shows no local picture.
    RichTextWebEditor(const ReaderAppearance& appearance, Settings* settings, LocalImageAccess imageAccess = nullptr);
    ~RichTextWebEditor() override;

    GtkWidget* widget() const { return m_webView->widget(); }
    RichTextController& controller() { return m_webView->controller(); }
    RichTextWebView& webView() { return *m_webView; }

    void setDocumentURL(const std::filesystem::path& url) override;
    void setOnEdit(std::function<void()> onEdit) override;
    void load(const std::string& markdown) override;
    void requestMarkdown(std::function<void(std::optional<std::string>)> reply) override;
    void requestMarkdownAfterKeys(std::function<void(std::optional<std::string>)> reply) override;
    void perform(const std::string& name, const std::string& argumentsJSON) override;
    void rememberSelection(std::function<void()> done) override;
    void requestCaret(std::function<void(std::optional<std::size_t>)> reply) override;
    void requestTopLine(std::function<void(std::optional<std::size_t>)> reply) override;
    // Gives the editor the keyboard: the web view at once, the page's text once it is ready.
    void focus();

private:
    std::unique_ptr<RichTextWebView> m_webView;
    // Keeps the page's colours with the desktop's light or dark style.
    std::unique_ptr<RichTextEditorView> m_view;
    std::vector<Subscription> m_appearanceChanges;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The editors an editing session makes on screen: the GtkSourceView source editor and the
// rich-text web editor. `clock` must outlive every editor made.
EditorSession::SourceEditorFactory makeSourceEditorFactory(Clock& clock);
// Given `settings` (which must outlive every editor made), rich editors follow the stored appearance;
// they read local pictures through the grants `imageAccess` names, as the reader does.
EditorSession::RichEditorFactory makeRichEditorFactory(Settings* settings = nullptr,
    RichTextWebEditor::LocalImageAccess imageAccess = nullptr);

// The widgets of a session's editors; null when the editor is not one of ours.
SourceTextController* sourceTextController(EditorSession& session);
RichTextWebEditor* richTextWebEditor(EditorSession& session);

// Gives the keyboard to the editor the session shows: the rich-text page or the source text.
void focusEditor(EditorSession& session);
// Gives keys typed before the editor the session shows could take them to it, at its caret: the
// rich-text page keeps them until it has its text; the source text takes them at once.
void giveTypedKeys(EditorSession& session, std::vector<TypedKeys::Key> keys);
// Whether a key pressed now reaches the text of the editor the session shows.
bool editorTakesKeys(EditorSession& session);
// Whether the editor the session shows is the source text, still taking in a long text behind
// its cover.
bool editorFillsText(EditorSession& session);
// Gives `widget` the keyboard now if it is on screen, else once it is mapped.
void giveKeyboard(GtkWidget* widget);

// Opens a web or mail address with the desktop's default application (never through a shell).
void openExternalURI(const std::string& uri);

}
