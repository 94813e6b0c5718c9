/*
 * Keeps a document's info button in step with its pane inside a root box that stays the same while
 * buttons come and go. Changes of document, editor, mode and shown flag each lead to an update: a
 * different document gets a new button, the rest only refresh its revision or open and close its
 * popover. The shown flag is tied both ways, and each side compares before it acts so that the two
 * do not chase each other.
 */
#include <DocumentView/PaneInfoButton.h>

namespace ostrel {

PaneInfoButton::PaneInfoButton(DocumentDetail& pane, Environment environment)
    : m_pane(pane)
    , m_env(std::move(environment))
    , m_root(refGObject(gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0)))
{
    m_subscriptions.push_back(m_pane.state.observe([this](const LoadState&) { documentChanged(); }));
    m_subscriptions.push_back(m_pane.editor.observe([this](const std::shared_ptr<EditorSession>&) { editorChanged(); }));
    m_subscriptions.push_back(m_pane.mode.observe([this](const WindowState::Mode&) { showRevision(); }));
    m_subscriptions.push_back(m_pane.infoShown.observe([this](bool) { followShown(); }));
    // Brings the button up to what the pane already holds, since a document may have loaded
    // earlier.
    documentChanged();
    editorChanged();
}

PaneInfoButton::~PaneInfoButton()
{
    // The observers go first because they reach the button.
    m_subscriptions.clear();
    m_wordCount = {};
    m_button.reset();
}

void PaneInfoButton::documentChanged()
{
    const auto* location = m_pane.state.get().loadedLocation();
    // Without a loaded document the old button and its key stay, so the same document coming back
    // finds its button again.
    if (!location || !m_env.pool) {
        showRevision();
        return;
    }
    Key key { location->pointerID, location->url, location->remote.has_value() };
    // A reload of the same document keeps the button, and with it an open popover. The same URL
    // turning from local to remote counts as another document, as its actions differ.
    if (m_key == key) {
        showRevision();
        return;
    }
    m_key = key;
    if (m_button) {
        gtk_box_remove(GTK_BOX(m_root.get()), m_button->widget());
        m_button.reset();
    }
    // The labels row stood in the old button's view, so it is let go of after that button.
    m_labels = {};

    bool local = !key.remote;
    DocumentInfoModel::Inputs inputs { *location, [this] { return text(); }, local };
    DocumentInfoView::Actions actions;
    // The version flows are the pane's, for local documents only.
    if (local) {
        actions.openHistory = [this] { m_pane.openHistory(); };
        actions.nameVersion = [this] { m_pane.startNamingVersion(); };
    }
    m_button = std::make_unique<DocumentInfoButton>(std::move(inputs), m_env.history, *m_env.pool, std::move(actions));
    if (m_env.labelsRow && key.pointer) {
        m_labels = m_env.labelsRow(*key.pointer);
        if (m_labels.widget)
            m_button->view().setLabelsRow(m_labels.widget);
    }
    // Closing the popover (a click away, Escape) lowers the pane's flag, which the menus show.
    m_button->setShownChanged([this](bool shown) {
        // Setting the flag comes back through followShown, which then finds both sides equal and
        // stops.
        if (m_pane.infoShown.get() != shown)
            m_pane.infoShown.set(shown);
    });
    gtk_box_append(GTK_BOX(m_root.get()), m_button->widget());
    showRevision();
    followShown();
}

void PaneInfoButton::editorChanged()
{
    // The previous session's observer is dropped even when no new editor follows.
    m_wordCount = {};
    if (auto session = m_pane.editor.get())
        m_wordCount = session->wordCount().observe([this](const std::optional<int>&) { showRevision(); });
    showRevision();
}

bool PaneInfoButton::editing() const
{
    return m_pane.loadedEditor() && m_pane.effectiveMode() != WindowState::Mode::read;
}

// Decides between editor and loaded text when called, and returns a function that does the
// conversion later. The loaded text is captured by value, so that function need not read the pane
// again.
std::function<std::string()> PaneInfoButton::text() const
{
    if (editing())
        return m_pane.loadedEditor()->currentTextConversion();
    return [shown = m_pane.state.get().document.markdown] { return shown.str(); };
}

void PaneInfoButton::showRevision()
{
    if (!m_button)
        return;
    // An edited text of 120 words gives 120, or 0 while no count is known; a loaded text of size
    // 5000 gives 5000.
    if (editing())
        m_button->setRevision(m_pane.loadedEditor()->wordCount().get().value_or(0));
    else
        m_button->setRevision(static_cast<std::int64_t>(m_pane.state.get().document.markdown.size()));
}

void PaneInfoButton::followShown()
{
    if (!m_button)
        return;
    bool wanted = m_pane.infoShown.get();
    if (wanted == m_button->isShown())
        return;
    // A popover can open only from a button on screen.
    if (wanted && !gtk_widget_get_mapped(m_button->widget())) {
        // Lowering the flag runs this method again, which returns at once because the button is
        // not shown either.
        m_pane.infoShown.set(false);
        return;
    }
    m_button->setShown(wanted);
}

}
