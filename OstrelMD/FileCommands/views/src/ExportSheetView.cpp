/*
 * Builds the export sheet's widgets and keeps them in step with the model. Clicks and format
 * choices go to the model; its observers then redraw the controls from its current state, and a
 * change of `saving` to true opens the save panel, whose answer goes back to the model. The sheet
 * ends through finish(), reached either from the model's dismiss request, posted to a later turn,
 * or from the user closing the window. Posted work and the save panel's callback hold a weak
 * reference to `m_alive`, so they do nothing once the view is gone.
 */
#include <FileCommands/ExportSheetView.h>

#include <PlatformKit/MainLoop.h>
#include <RenderKit/ExportRenderer.h>

namespace ostrel {

namespace {

// Sets the name a screen reader speaks. The property list has variable length and must end with
// -1.
void setAccessibleName(GtkWidget* widget, const std::string& name)
{
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, name.c_str(), -1);
}

}

std::unique_ptr<ExportRendering> ExportSheetView::makeRenderer(ExportSheetModel::Environment::LocalImageAccess access,
    bool remoteImagesAllowed)
{
    return std::make_unique<ExportRenderer>(std::move(access), remoteImagesAllowed);
}

ExportSheetView::ExportSheetView(GtkWindow* parent, std::unique_ptr<ExportSheetModel> model, std::function<void()> closed)
    : m_parent(parent)
    , m_model(std::move(model))
    , m_closed(std::move(closed))
{
    // Weak, so that the callbacks do not keep the flag alive: lock() fails once the view has been
    // destroyed, and `this` is not touched after that.
    std::weak_ptr<bool> alive = m_alive;
    m_model->onDismiss = [this, alive] {
        // The model asks from inside its own calls; close in a later turn.
        MainLoop::post([this, alive] {
            if (alive.lock())
                finish();
        });
    };
    // Called after onDismiss is set, so a dismiss request made in here is not lost, and before the
    // observers exist; showPhase() at the end of the constructor picks up the state it leaves.
    m_model->appear();
    // The user closed the window: the model is closed first, so that it is done before finish()
    // reports to the owner.
    m_sheet = std::make_unique<AttachedSheet>(parent, buildContent(), [this] {
        m_model->close();
        finish();
    });
    gtk_window_set_title(m_sheet->window(), m_model->sheetTitle().c_str());
    gtk_window_set_default_size(m_sheet->window(), 420, 320);
    // Enter then activates Export. The button exists by now because buildContent() ran while the
    // sheet was being made.
    gtk_window_set_default_widget(m_sheet->window(), GTK_WIDGET(m_exportButton));
    m_phase = m_model->phase.observe([this](const auto&) { showPhase(); });
    // Choosing a button changes the model, which comes back here; setting a button that is already
    // active emits no signal, so the round ends.
    m_format = m_model->format.observe([this](ExportFormat format) {
        gtk_check_button_set_active(m_formatButtons.at(format), TRUE);
        showPhase();
    });
    m_progress = m_model->progress.observe([this](const auto&) { showPhase(); });
    m_saving = m_model->saving.observe([this](bool saving) {
        if (saving)
            showSaveDialog();
    });
    // Shows the format the model starts with. The lookup throws for a format without a button, so
    // buildContent() has to make one for each format the model can hold.
    gtk_check_button_set_active(m_formatButtons.at(m_model->format.get()), TRUE);
    showPhase();
}

// The order matters. Signals are disconnected first, so that tearing down widgets does not call
// the model. The model is closed while the sheet still exists, because the phase and progress
// observers are still subscribed and write to its widgets.
ExportSheetView::~ExportSheetView()
{
    *m_alive = false;
    m_connections.clear();
    m_saveDialog.reset();
    m_model->close();
    m_sheet.reset();
}

GtkWidget* ExportSheetView::buildContent()
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
    for (auto margin : { gtk_widget_set_margin_top, gtk_widget_set_margin_bottom, gtk_widget_set_margin_start,
             gtk_widget_set_margin_end })
        margin(box, 18);
    gtk_widget_set_size_request(box, 420, 320);

    auto* heading = gtk_label_new(m_model->sheetTitle().c_str());
    gtk_widget_add_css_class(heading, "title-4");
    gtk_label_set_xalign(GTK_LABEL(heading), 0);
    // A long title is shortened in the middle, so its beginning and end stay readable.
    gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_MIDDLE);
    gtk_box_append(GTK_BOX(box), heading);

    auto* list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    setAccessibleName(list, "Format");
    // The first button leads the group and the others join it, which makes the choice exclusive.
    GtkCheckButton* group = nullptr;
    for (ExportFormat format : ExportFormatInfo::allCases) {
        auto* row = gtk_box_new(GTK_ORIENTATION_VERTICAL, 2);
        auto* name = gtk_label_new(std::string(title(format)).c_str());
        gtk_label_set_xalign(GTK_LABEL(name), 0);
        auto* caption = gtk_label_new(summary(format).c_str());
        gtk_label_set_xalign(GTK_LABEL(caption), 0);
        gtk_widget_add_css_class(caption, "caption");
        gtk_widget_add_css_class(caption, "dim-label");
        gtk_box_append(GTK_BOX(row), name);
        gtk_box_append(GTK_BOX(row), caption);
        // Grouped check buttons are radio buttons on screen, but GTK 4.8 still reports them as
        // check boxes to assistive technologies; the role can only be given at construction.
        auto* button = GTK_CHECK_BUTTON(g_object_new(GTK_TYPE_CHECK_BUTTON, "accessible-role", GTK_ACCESSIBLE_ROLE_RADIO, nullptr));
        gtk_check_button_set_child(button, row);
        if (group)
            gtk_check_button_set_group(button, group);
        else
            group = button;
        // The button's child is a row of two labels; the explicit name makes the title alone its
        // spoken name, without the caption.
        setAccessibleName(GTK_WIDGET(button), std::string(title(format)));
        gtk_widget_set_name(GTK_WIDGET(button), std::string(rawValue(format)).c_str());
        m_formatButtons[format] = button;
        // A change of format toggles two buttons, the old one off and the new one on. Only the one
        // now active may select its format, or the old one could be chosen again.
        m_connections.push_back(connectSignal(button, "toggled", [this, format](GtkCheckButton* toggled) {
            if (gtk_check_button_get_active(toggled))
                m_model->selectFormat(format);
        }));
        gtk_box_append(GTK_BOX(list), GTK_WIDGET(button));
    }
    gtk_box_append(GTK_BOX(box), list);

    auto* status = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    m_spinner = gtk_spinner_new();
    setAccessibleName(m_spinner, "Exporting");
    m_warning = gtk_image_new_from_icon_name("dialog-warning-symbolic");
    gtk_widget_add_css_class(m_warning, "warning");
    m_statusLabel = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_wrap(m_statusLabel, TRUE);
    gtk_label_set_xalign(m_statusLabel, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_statusLabel), "dim-label");
    gtk_box_append(GTK_BOX(status), m_spinner);
    gtk_box_append(GTK_BOX(status), m_warning);
    gtk_box_append(GTK_BOX(status), GTK_WIDGET(m_statusLabel));
    // The diagrams drawn so far, under the status line, while a document with diagrams exports.
    auto* progress = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    m_progressBar = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    // Unnamed, a screen reader would read out the widget's class name (so for the spinner).
    setAccessibleName(GTK_WIDGET(m_progressBar), "Diagrams drawn");
    m_progressLabel = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_xalign(m_progressLabel, 0);
    gtk_widget_add_css_class(GTK_WIDGET(m_progressLabel), "caption");
    gtk_widget_add_css_class(GTK_WIDGET(m_progressLabel), "dim-label");
    gtk_box_append(GTK_BOX(progress), GTK_WIDGET(m_progressBar));
    gtk_box_append(GTK_BOX(progress), GTK_WIDGET(m_progressLabel));
    auto* statusArea = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
    gtk_box_append(GTK_BOX(statusArea), status);
    gtk_box_append(GTK_BOX(statusArea), progress);
    // The status area takes the spare height, which keeps the buttons at the bottom, while its
    // content stays at the top.
    gtk_widget_set_vexpand(statusArea, TRUE);
    gtk_widget_set_valign(statusArea, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(box), statusArea);

    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_halign(buttons, GTK_ALIGN_END);
    m_cancelButton = GTK_BUTTON(gtk_button_new_with_label("Cancel"));
    m_exportButton = GTK_BUTTON(gtk_button_new_with_label("Export"));
    gtk_widget_add_css_class(GTK_WIDGET(m_exportButton), "suggested-action");
    gtk_box_append(GTK_BOX(buttons), GTK_WIDGET(m_cancelButton));
    gtk_box_append(GTK_BOX(buttons), GTK_WIDGET(m_exportButton));
    gtk_box_append(GTK_BOX(box), buttons);
    // Neither button closes the sheet directly; the model decides and asks for that through
    // onDismiss.
    m_connections.push_back(connectSignal(m_cancelButton, "clicked", [this](GtkButton*) { m_model->cancel(); }));
    m_connections.push_back(connectSignal(m_exportButton, "clicked", [this](GtkButton*) { m_model->startExport(); }));
    return box;
}

// Redraws all the changing controls from the model and keeps nothing of its own, so it can be
// called from any observer, any number of times and in any order.
void ExportSheetView::showPhase()
{
    using Kind = ExportSheetModel::Phase::Kind;
    Kind kind = m_model->phase.get().kind;
    gtk_label_set_text(m_statusLabel, m_model->statusText().c_str());
    gtk_widget_set_visible(m_spinner, kind == Kind::exporting);
    gtk_spinner_set_spinning(GTK_SPINNER(m_spinner), kind == Kind::exporting);
    gtk_widget_set_visible(m_warning, kind == Kind::failed);
    // Without a fraction the bar is hidden and set back to 0, so an earlier export's progress does
    // not show when it appears again.
    auto fraction = m_model->progressFraction();
    gtk_widget_set_visible(GTK_WIDGET(m_progressBar), fraction.has_value());
    gtk_progress_bar_set_fraction(m_progressBar, fraction.value_or(0));
    std::string drawn = m_model->progressText();
    gtk_label_set_text(m_progressLabel, drawn.c_str());
    gtk_widget_set_visible(GTK_WIDGET(m_progressLabel), !drawn.empty());
    gtk_widget_set_sensitive(GTK_WIDGET(m_exportButton), m_model->exportEnabled());
    for (auto& [format, button] : m_formatButtons)
        gtk_widget_set_sensitive(GTK_WIDGET(button), m_model->pickerEnabled());
}

void ExportSheetView::showSaveDialog()
{
    // Without a proposed name no panel is opened and the model gets no answer from here.
    auto name = m_model->proposedFileName();
    if (!name)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_saveDialog = std::make_unique<FileSaveDialog>(window(), "Export", *name,
        std::string(contentType(m_model->format.get())), [this, alive](std::optional<std::filesystem::path> chosen) {
            if (!alive.lock())
                return;
            if (chosen)
                m_model->saveTo(*chosen);
            else
                m_model->saveCancelled();
            // This callback belongs to the dialog and is still running, so destroying the dialog
            // now would destroy the function being executed. It is let go of in a later turn, if
            // the view still exists.
            MainLoop::post([this, alive] {
                if (alive.lock())
                    m_saveDialog.reset();
            });
        });
}

void ExportSheetView::finish()
{
    // The sheet is null until the constructor has created it; there is nothing to close before
    // that.
    if (!m_sheet)
        return;
    m_saveDialog.reset();
    m_sheet->close();
    // Taken out of the member before the call, so a second finish() finds it empty and the owner
    // is told only once. The owner may destroy this view from inside the call, so the function
    // runs from a local copy and no member is used after it.
    auto closed = std::exchange(m_closed, nullptr);
    if (closed)
        closed();
}

}
