/*
 * Shows the steps of a WordConversionFlow: choosing the source, choosing the folder, progress and
 * a closing message. The flow drives it through observed values, and the view reports choices,
 * cancelling and dismissal back by calling the flow. It keeps no step order of its own. Choosers
 * and the message alert end themselves when answered, whereas the progress sheet stays until the
 * flow turns progressShown off.
 */
#include <FileCommands/WordConversionFlowView.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

namespace fs = std::filesystem;

WordConversionFlowView::WordConversionFlowView(GtkWindow* parent, WordConversionFlow& flow)
    : m_parent(parent)
    , m_flow(flow)
{
    m_choosingSource = m_flow.choosingSource.observe([this](bool shown) {
        if (shown)
            showSourceChooser();
    });
    m_choosingFolder = m_flow.choosingFolder.observe([this](bool shown) {
        if (shown)
            showFolderChooser();
    });
    m_progressShown = m_flow.progressShown.observe([this](bool shown) {
        if (shown) {
            showProgress();
            return;
        }
        // The label and button belong to the sheet's content, so the connection and the borrowed
        // pointers are dropped before the sheet that holds them.
        m_cancelClicked.disconnect();
        m_progressLabel = nullptr;
        m_cancelButton = nullptr;
        m_progress.reset();
    });
    m_message = m_flow.message.observe([this](const auto& message) {
        if (message)
            showMessage(*message);
    });
}

// The alert is a window the toolkit keeps alive, so it is destroyed explicitly, after its handler
// is disconnected so that dismissMessage is not called.
WordConversionFlowView::~WordConversionFlowView()
{
    m_cancelClicked.disconnect();
    m_alertResponse.disconnect();
    if (m_alert)
        gtk_window_destroy(GTK_WINDOW(m_alert.get()));
}

// Called from inside the chooser's own callback, where deleting it at once would destroy an object
// whose code is still running. The member is empty straight away, and the deletion waits for a
// later turn of the main loop.
void WordConversionFlowView::dispose(std::unique_ptr<FilePickerDialog>& chooser)
{
    MainLoop::post([released = chooser.release()] { delete released; });
}

void WordConversionFlowView::showSourceChooser()
{
    FilePickerDialog::Setup setup {
        .title = WordConversionFlow::sourceMessage,
        .acceptLabel = "Open",
        .options = { { WordConversion::wordType }, false },
        .folder = std::nullopt,
    };
    // The chooser is disposed of before the flow hears the answer, so a chooser the flow opens in
    // response is not the one released. A single choice is allowed, so the first path is the whole
    // answer; cancelling and an empty list both become no value.
    m_sourceChooser = std::make_unique<FilePickerDialog>(m_parent, setup, [this](auto chosen) {
        dispose(m_sourceChooser);
        if (chosen && !chosen->empty())
            m_flow.sourceChosen(chosen->front());
        else
            m_flow.sourceChosen(std::nullopt);
    });
}

void WordConversionFlowView::showFolderChooser()
{
    // The directory type switches the picker to folders, and the panel starts in the flow's
    // default folder.
    FilePickerDialog::Setup setup {
        .title = WordConversionFlow::folderMessage,
        .acceptLabel = WordConversionFlow::folderButton,
        .options = { { "inode/directory" }, false },
        .folder = m_flow.defaultFolder(),
    };
    m_folderChooser = std::make_unique<FilePickerDialog>(m_parent, setup, [this](auto chosen) {
        dispose(m_folderChooser);
        // The list can be empty after accepting, when the picker found that the chosen path is not
        // a folder on disk.
        if (chosen && !chosen->empty())
            m_flow.folderChosen(chosen->front());
        else
            m_flow.folderChosen(std::nullopt);
    });
}

void WordConversionFlowView::showProgress()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 16);
    gtk_widget_set_halign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    // The setters share one signature, so the loop applies the same margin of 24 to the four
    // sides.
    for (auto margin : { gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
             gtk_widget_set_margin_end })
        margin(box, 24);
    // A minimum width of 280; the -1 leaves the height to the content.
    gtk_widget_set_size_request(box, 280, -1);
    auto* spinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(spinner));
    gtk_box_append(GTK_BOX(box), spinner);
    // The progress text is read once, as the sheet is built.
    auto* label = gtk_label_new(m_flow.progressText().c_str());
    gtk_box_append(GTK_BOX(box), label);
    auto* cancel = gtk_button_new_with_label("Cancel");
    gtk_widget_set_halign(cancel, GTK_ALIGN_CENTER);
    gtk_box_append(GTK_BOX(box), cancel);
    m_progressLabel = GTK_LABEL(label);
    m_cancelButton = GTK_BUTTON(cancel);
    // Cancelling just tells the flow; the sheet is taken down by the progressShown observer.
    m_cancelClicked = connectSignal(cancel, "clicked", [this](GtkButton*) { m_flow.cancel(); });
    // Escape, like the close button, cancels: the sheet itself stays until the work ends.
    m_progress = std::make_unique<AttachedSheet>(m_parent, box, [this] { m_flow.cancel(); });
}

void WordConversionFlowView::showMessage(const WordConversionFlow::Message& message)
{
    // A message that arrives while another is open replaces it, without dismissMessage being
    // called for the old one.
    m_alertResponse.disconnect();
    if (m_alert)
        gtk_window_destroy(GTK_WINDOW(m_alert.get()));
    m_alert = refGObject(ADW_MESSAGE_DIALOG(adw_message_dialog_new(m_parent, message.title.c_str(), message.text.c_str())));
    adw_message_dialog_add_response(m_alert.get(), "ok", "OK");
    adw_message_dialog_set_close_response(m_alert.get(), "ok");
    m_alertResponse = connectSignal(m_alert.get(), "response", [this](AdwMessageDialog*, const char*) {
        m_alertResponse.disconnect();
        // Let go of before dismissMessage, so a further message set by that call does not destroy
        // the alert that is closing.
        m_alert.reset();
        m_flow.dismissMessage();
    });
    gtk_window_present(GTK_WINDOW(m_alert.get()));
}

}
