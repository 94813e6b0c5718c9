#include <Shell/ReaderWindowTools.h>

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/FindBarView.h>
#include <DocumentView/FormatBarView.h>
#include <DocumentView/LoadedPaneView.h>
#include <DocumentView/OutlinePanelView.h>
#include <DocumentView/StatusStripView.h>
#include <EditorKit/MarkdownCommand.h>
#include <Focus/FocusedAction.h>
#include <Focus/FocusedValues.h>
#include <PlatformKit/DesktopTextSize.h>

namespace ostrel {

ReaderWindowTools::ReaderWindowTools(DocumentDetail& pane, LoadedPaneView& loaded, Environment environment)
    : m_pane(pane)
    , m_loaded(loaded)
    , m_environment(std::move(environment))
{
    auto& clock = *m_environment.clock;
    m_findBar = std::make_unique<FindBarView>(pane.session(), clock);
    m_loaded.setFindBar(m_findBar->widget());
    if (auto* textSize = m_environment.textSize)
        m_subscriptions.push_back(textSize->observe([this](const double&) { followTextSize(); }));
    followTextSize();

    // The bar knows no editor: its commands take the same way as the Format menu's, through the
    // formatter the pane publishes for its open editor.
    m_formatBar = std::make_unique<FormatBarView>([this](const MarkdownCommand& command) {
        const auto* formatter = m_environment.values->get<FocusedAction<MarkdownCommand>>(FocusedKey::formatter);
        if (!formatter || !formatter->run)
            return;
        // A control that took the keyboard, or a menu that holds it, gives it back to the text it
        // formatted, so what is typed next goes there. An editor that kept it is left alone: the
        // rich-text page would drop a pending bold or italic as it is focused again.
        const bool tookKeyboard = m_formatBar->holdsKeyboard();
        formatter->run(command);
        if (tookKeyboard)
            m_pane.focusEditor();
    });
    m_loaded.setFormatBar(m_formatBar->widget());

    // The inspector's choice of a heading leaves the panel as it is.
    m_outline = std::make_unique<OutlinePanelView>(pane.session(), *m_environment.model, clock,
        OutlinePanelView::Actions {
            [this](const Uuid& pointer) {
                if (m_environment.navigate)
                    m_environment.navigate(pointer);
            },
            [] { },
        });
    gtk_widget_set_vexpand(m_outline->widget(), TRUE);

    m_subscriptions.push_back(pane.documentID.observe([this](const std::optional<Uuid>&) { followDocument(); }));
    m_subscriptions.push_back(pane.editor.observe([this](const std::shared_ptr<EditorSession>&) { followEditor(); }));
    m_subscriptions.push_back(pane.state.observe([this](const LoadState&) {
        followDocument();
        followEditor();
    }));
    followDocument();
    followEditor();
}

ReaderWindowTools::~ReaderWindowTools()
{
    m_subscriptions.clear();
    m_loaded.setStatusStrip(nullptr);
    m_loaded.setFormatBar(nullptr);
    m_loaded.setFindBar(nullptr);
}

GtkWidget* ReaderWindowTools::outlineWidget() const
{
    return m_outline->widget();
}

void ReaderWindowTools::showFind()
{
    auto& shown = m_pane.session().findShown;
    if (shown.get()) {
        m_findBar->focusField();
        return;
    }
    // The bar takes the focus and searches as it appears.
    shown.set(true);
}

// The outline is of the document the pane shows: one that failed to load, or is missing, has none.
void ReaderWindowTools::followDocument()
{
    m_outline->setPointer(m_pane.state.get().isLoaded() ? m_pane.documentID.get() : std::nullopt);
}

void ReaderWindowTools::setCompact(bool compact, bool halvesStacked)
{
    m_compact = compact;
    m_loaded.setHalvesStacked(halvesStacked);
    followTextSize();
}

void ReaderWindowTools::followTextSize()
{
    m_findBar->setStacked(m_compact || (m_environment.textSize && m_environment.textSize->isAccessibilitySize()));
}

// The strip reads one editor session: a new editor gets a new strip, made before the old one goes
// so the pane never holds a dangling widget.
void ReaderWindowTools::followEditor()
{
    auto editor = m_pane.loadedEditor();
    if (editor == m_stripEditor)
        return;
    auto strip = editor ? std::make_unique<StatusStripView>(*editor) : nullptr;
    m_loaded.setStatusStrip(strip ? strip->widget() : nullptr);
    m_statusStrip = std::move(strip);
    m_stripEditor = std::move(editor);
}

}
