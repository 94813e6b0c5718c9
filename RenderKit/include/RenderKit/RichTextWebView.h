#pragma once

#include <RenderKit/RichTextController.h>

#include <memory>

typedef struct _GtkWidget GtkWidget;

namespace ostrel {

// The widget name of every rich-text editor's web view: the page that edits text, unlike the reader.
inline constexpr const char* richTextEditorWidgetName = "richTextEditor";
// What a screen reader calls it, as the help names it.
inline constexpr const char* richTextEditorAccessibleName = "Rich Text editor";

// The rich-text editor's web view: the same web view set-up as the reader's (ephemeral session,
// the asset scheme, the bridge script in its own world) showing "editor.html", bound to a
// RichTextController. Part of the RenderKitWebView library.
class RichTextWebView : public EditorPageHost {
public:
    // Ends the program when the page resources or the bridge script are missing: no editor
    // exists without its bridge.
    explicit RichTextWebView(ReaderAppearance appearance = ReaderAppearance::standard());
    ~RichTextWebView() override;
    RichTextWebView(const RichTextWebView&) = delete;
    RichTextWebView& operator=(const RichTextWebView&) = delete;

    RichTextController& controller() { return *m_controller; }
    // The controller of the editor whose web view this is, or null for any other widget.
    static RichTextController* controllerOf(GtkWidget* widget);
    // The web view widget, owned by this object (kept alive while it lives).
    GtkWidget* widget() const;

    Task<nlohmann::json> runInPage(std::string body, nlohmann::json arguments) override;
    void loadEditorPage() override;
    std::uint64_t keyEventsHandedOn() const override;

    struct Private;

private:
    std::unique_ptr<Private> m_private;
    std::unique_ptr<RichTextController> m_controller;
};

}
