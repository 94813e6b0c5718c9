/*
 * Shows the welcome sheet or the release notes as a panel in a dimmed layer, driven by an
 * observable LaunchSheetsState. The observer calls update, which tears down the old panel and
 * builds the one the state asks for; m_presented remembers which one is up. Buttons and Escape do
 * not remove widgets themselves: they go through close, which clears the state's showing field and
 * so comes back to update. Signal handlers, timer, reader and appearance subscription belong to
 * the current panel and go with it.
 */
#include <Settings/LaunchPanelPresenter.h>

#include "LaunchHeading.h"

#include <Settings/LaunchSheets.h>

#include <RenderKit/ReaderWebView.h>
#include <RenderKit/SystemSchemeReaderView.h>

#include <adwaita.h>

#include <chrono>
#include <variant>

namespace ostrel {

namespace {

constexpr int welcomeWidth = 460;
constexpr int whatsNewSize = 520;

constexpr const char* layerStyle = R"css(
.ostrel-launch-dim { background-color: rgba(0, 0, 0, 0.3); }
.ostrel-launch-panel { background-color: @window_bg_color; border-radius: 12px; box-shadow: 0 0 24px rgba(0, 0, 0, 0.33); }
)css";

// Adds the layer's CSS to the default display once per process, so further presenters do not stack
// up providers. A display must already be open.
void installStyle()
{
    static bool installed = false;
    if (std::exchange(installed, true))
        return;
    auto* provider = gtk_css_provider_new();
    gtk_css_provider_load_from_data(provider, layerStyle, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display holds its own reference to the provider, so the local one is dropped here.
    g_object_unref(provider);
}

GtkWidget* welcomeRow(const char* icon, const char* text)
{
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    auto* image = gtk_image_new_from_icon_name(icon);
    gtk_widget_add_css_class(image, "accent");
    // A shared minimum width lines the texts up: a 16 pixel icon still takes 22, and with the
    // box's spacing of 12 the label starts at 34.
    gtk_widget_set_size_request(image, 22, -1);
    // Keeps the icon beside the first line when the text wraps.
    gtk_widget_set_valign(image, GTK_ALIGN_START);
    gtk_accessible_update_state(GTK_ACCESSIBLE(image), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(row), image);
    auto* label = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(GTK_BOX(row), label);
    return row;
}

// One element for assistive tools, marked modal.
GtkWidget* panelBox(int width, int height)
{
    // The role goes in at construction because GTK does not let a widget's accessible role change
    // once it is set.
    auto* panel = GTK_WIDGET(g_object_new(GTK_TYPE_BOX, "orientation", GTK_ORIENTATION_VERTICAL, "accessible-role",
        GTK_ACCESSIBLE_ROLE_DIALOG, nullptr));
    gtk_accessible_update_property(GTK_ACCESSIBLE(panel), GTK_ACCESSIBLE_PROPERTY_MODAL, TRUE, -1);
    gtk_widget_add_css_class(panel, "ostrel-launch-panel");
    // Clips the children to the panel's rounded corners; a square heading or reader would
    // otherwise paint over them.
    gtk_widget_set_overflow(panel, GTK_OVERFLOW_HIDDEN);
    // A size of -1 sets no minimum, so the welcome panel (460, -1) is as tall as its content.
    gtk_widget_set_size_request(panel, width, height);
    gtk_widget_set_halign(panel, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(panel, GTK_ALIGN_CENTER);
    // Centred in the layer's height too.
    gtk_widget_set_vexpand(panel, TRUE);
    return panel;
}

}

LaunchPanelPresenter::LaunchPanelPresenter(const SettingsContext& context, std::string currentVersion,
    Observable<LaunchSheetsState>& state, Actions actions)
    : m_context(context)
    , m_currentVersion(std::move(currentVersion))
    , m_state(state)
    , m_actions(std::move(actions))
    , m_appearance(context.settings)
{
    installStyle();
    // The dimmed layer is the topmost widget under the pointer wherever it lies, so the window
    // behind gets no clicks.
    m_layer = refGObject(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_widget_add_css_class(m_layer.get(), "ostrel-launch-dim");
    gtk_widget_set_name(m_layer.get(), "launch.panel");
    gtk_widget_set_hexpand(m_layer.get(), TRUE);
    gtk_widget_set_vexpand(m_layer.get(), TRUE);
    gtk_widget_set_visible(m_layer.get(), FALSE);
    auto* shortcuts = gtk_shortcut_controller_new();
    // In managed scope the shortcut is handled by an ancestor such as the window, so Escape works
    // without focus inside the layer.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(shortcuts), GTK_SHORTCUT_SCOPE_MANAGED);
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(shortcuts),
        gtk_shortcut_new(gtk_shortcut_trigger_parse_string("Escape"),
            gtk_callback_action_new(&LaunchPanelPresenter::escapePressed, this, nullptr)));
    gtk_widget_add_controller(m_layer.get(), shortcuts);
    m_stateChanges = m_state.observe([this](const LaunchSheetsState& shown) { update(shown); });
    // Picks up a sheet that was set before the presenter existed. If that sheet is already up,
    // update returns at once.
    update(m_state.get());
}

// Subscriptions and the timer stop first, since their callbacks use this object and its widgets.
// The reader goes last because m_readerView was made from its controller.
LaunchPanelPresenter::~LaunchPanelPresenter()
{
    *m_alive = false;
    m_stateChanges.reset();
    m_notesWait.cancel();
    m_appearanceChanges.reset();
    m_signals.clear();
    m_readerView.reset();
    if (auto* parent = gtk_widget_get_parent(m_layer.get()); parent && GTK_IS_OVERLAY(parent))
        gtk_overlay_remove_overlay(GTK_OVERLAY(parent), m_layer.get());
    m_reader.reset();
}

// Brings the panel in line with the state. A change that leaves showing as it was keeps the
// current panel; going from welcome to the release notes dismisses one and then presents the
// other; an empty showing just dismisses.
void LaunchPanelPresenter::update(const LaunchSheetsState& state)
{
    if (state.showing == m_presented)
        return;
    dismissPanel();
    if (state.showing)
        present(*state.showing);
}

void LaunchPanelPresenter::present(LaunchSheet sheet)
{
    m_presented = sheet;
    m_panel = sheet == LaunchSheet::welcome ? welcomePanel() : whatsNewPanel();
    // From here the layer owns the panel and m_panel is a borrowed pointer, which dismissPanel
    // must clear.
    gtk_box_append(GTK_BOX(m_layer.get()), m_panel);
    // Showing the layer maps the panel, and that runs the map handler which gives Continue the
    // focus.
    gtk_widget_set_visible(m_layer.get(), TRUE);
}

// Reached from the reader's Rendered event or from the timer, whichever comes first. Further calls
// are harmless: they set the opacity to 1 again, or do nothing once the panel is gone.
void LaunchPanelPresenter::revealPanel()
{
    m_notesWait.cancel();
    if (m_panel)
        gtk_widget_set_opacity(m_panel, 1);
}

// Also runs when no panel is up, for instance before the first one, so each step has to cope with
// empty members.
void LaunchPanelPresenter::dismissPanel()
{
    m_presented.reset();
    m_notesWait.cancel();
    // m_signals holds just the panel's own handlers, so it can be emptied whole while the buttons
    // still exist; the Escape shortcut lives on the layer and stays.
    m_signals.clear();
    m_appearanceChanges.reset();
    m_readerView.reset();
    if (m_panel)
        gtk_box_remove(GTK_BOX(m_layer.get()), m_panel);
    m_panel = nullptr;
    // Released after the view that uses its controller and after its widget has left the layer.
    m_reader.reset();
    gtk_widget_set_visible(m_layer.get(), FALSE);
}

// Makes a button whose click handler lives in m_signals until the panel is dismissed. With a null
// identifier neither widget name nor accessible description is set.
GtkWidget* LaunchPanelPresenter::button(const char* title, const char* identifier, std::function<void()> run)
{
    auto* made = gtk_button_new_with_label(title);
    if (identifier) {
        gtk_widget_set_name(made, identifier);
        gtk_accessible_update_property(GTK_ACCESSIBLE(made), GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, identifier, -1);
    }
    m_signals.push_back(connectSignal(made, "clicked", std::move(run)));
    return made;
}

GtkWidget* LaunchPanelPresenter::welcomePanel()
{
    auto* panel = panelBox(welcomeWidth, -1);
    gtk_accessible_update_property(GTK_ACCESSIBLE(panel), GTK_ACCESSIBLE_PROPERTY_LABEL, "Welcome", -1);
    gtk_box_append(GTK_BOX(panel), launchHeading("The organised markdown app for Linux."));
    auto* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    // The four setters share one signature, so the loop gives the same margin to each side.
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        margin(body, 24);
    gtk_box_append(GTK_BOX(body), welcomeRow("text-x-generic-symbolic", "Create, edit, discover, manage your markdown files."));
    gtk_box_append(GTK_BOX(body), welcomeRow("document-open-recent-symbolic", "Version control for you and your AI agents."));
    gtk_box_append(GTK_BOX(body), welcomeRow("view-paged-symbolic", "Organises your files without moving them."));
    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_widget_set_margin_top(buttons, 6);
    gtk_box_append(GTK_BOX(buttons), button("Open a File…", nullptr, [this] { close(WelcomeChoice::openFile); }));
    gtk_box_append(GTK_BOX(buttons), button("Add a Folder…", nullptr, [this] { close(WelcomeChoice::addFolder); }));
    // An empty box that takes the spare width and pushes Continue to the far end.
    auto* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(buttons), space);
    auto* start = button("Continue", "welcome.start", [this] { close(WelcomeChoice::start); });
    gtk_widget_add_css_class(start, "suggested-action");
    gtk_box_append(GTK_BOX(buttons), start);
    gtk_box_append(GTK_BOX(body), buttons);
    gtk_box_append(GTK_BOX(panel), body);
    // Return presses Continue.
    gtk_widget_set_focusable(start, TRUE);
    // The panel is not yet in a window while it is being built, so grabbing the focus waits until
    // it is mapped.
    m_signals.push_back(connectSignal(panel, "map", [start] { gtk_widget_grab_focus(start); }));
    return panel;
}

GtkWidget* LaunchPanelPresenter::whatsNewPanel()
{
    auto* panel = panelBox(whatsNewSize, whatsNewSize);
    std::string title = "What's New in " + m_currentVersion;
    gtk_accessible_update_property(GTK_ACCESSIBLE(panel), GTK_ACCESSIBLE_PROPERTY_LABEL, title.c_str(), -1);
    gtk_box_append(GTK_BOX(panel), launchHeading(title));
    // Without notes for this version the reader gets an empty document and the panel still opens.
    auto markdown = LaunchSheets::releaseNotes(m_currentVersion, m_context.bundle).value_or("");
    m_reader = std::make_unique<ReaderWebView>(m_appearance.readerAppearance(), m_context.clock);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_reader->widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Release notes", -1);
    gtk_widget_set_vexpand(m_reader->widget(), TRUE);
    gtk_widget_set_size_request(m_reader->widget(), -1, releaseNotesMinimumHeight);
    gtk_box_append(GTK_BOX(panel), m_reader->widget());
    // Builds fresh inputs per call: the document and its identifier stay the same while the
    // appearance is read anew, so an appearance change redraws the same notes.
    auto inputs = [this, markdown] {
        ReaderView::Inputs made;
        made.document = ReaderDocument { markdown, "whats-new-" + m_currentVersion, std::nullopt };
        made.appearance = m_appearance.readerAppearance();
        made.allowsRemoteImages = false;
        // Links in the notes go nowhere.
        made.onNavigationRequest = [](const std::string&) { };
        made.onEvent = [this](const ReaderEvent& event) {
            if (std::holds_alternative<ReaderEvent::Rendered>(event.value))
                revealPanel();
        };
        return made;
    };
    // A heading over an empty reader looks broken: the panel appears with its notes drawn.
    gtk_widget_set_opacity(panel, 0);
    // The fallback for a reader that sends no Rendered event: after three seconds the panel is
    // shown regardless.
    m_notesWait = m_context.clock.schedule(releaseNotesWait, [this] { revealPanel(); });
    m_readerView = std::make_unique<SystemSchemeReaderView>(m_reader->controller());
    m_readerView->appear(inputs());
    m_appearanceChanges = m_appearance.observe([this, inputs](std::string_view) {
        if (m_readerView)
            m_readerView->update(inputs());
    });
    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        margin(row, 16);
    auto* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_hexpand(space, TRUE);
    gtk_box_append(GTK_BOX(row), space);
    // Passes no choice, as there is nothing to choose on this sheet.
    auto* done = button("Continue", "whatsNew.continue", [this] { close(std::nullopt); });
    gtk_widget_add_css_class(done, "suggested-action");
    gtk_box_append(GTK_BOX(row), done);
    gtk_box_append(GTK_BOX(panel), row);
    m_signals.push_back(connectSignal(panel, "map", [done] { gtk_widget_grab_focus(done); }));
    return panel;
}

// Ends the current sheet by changing the state, and returns early when none is up. The order is
// choice, state, closed callback.
void LaunchPanelPresenter::close(std::optional<WelcomeChoice> choice)
{
    if (!m_presented)
        return;
    bool welcome = m_presented == LaunchSheet::welcome;
    // Observers run by the state change may destroy this presenter. The weak pointer has then
    // expired, and m_actions is not read again.
    auto alive = std::weak_ptr<bool>(m_alive);
    // A choice counts on the welcome sheet alone: Escape passes start for either sheet, and on the
    // release notes it is dropped here.
    if (welcome && choice && m_actions.choose)
        m_actions.choose(*choice);
    // Runs inside a button's own signal: the toolkit keeps the button and the handler alive
    // until it returns, so the panel may go now.
    auto state = m_state.get();
    // Edits a copy, so the state's other fields go back unchanged.
    state.showing.reset();
    m_state.set(state);
    if (alive.lock() && m_actions.closed)
        m_actions.closed();
}

gboolean LaunchPanelPresenter::escapePressed(GtkWidget*, GVariant*, gpointer data)
{
    auto* presenter = static_cast<LaunchPanelPresenter*>(data);
    // With no panel up the key is left unhandled, so Escape can still serve the window behind.
    if (!presenter->m_presented)
        return FALSE;
    // Escape is Continue.
    presenter->close(WelcomeChoice::start);
    return TRUE;
}

}
