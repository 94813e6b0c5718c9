/*
 * Builds the settings window and keeps its controls in step with the stored settings. The
 * constructor makes the window, fills the panes through the add helpers and restores the last
 * pane. A control typically gets a refresh function, registered through bind, which copies the
 * stored value into the widget, and a signal handler which writes the user's change back. A change
 * to the settings runs the whole list of refreshers, and these compare before they set, so a write
 * does not echo back and forth. Updater values come through their own subscriptions.
 */
#include <Settings/SettingsWindow.h>

#include <Settings/AppUpdater.h>
#include <Settings/InstallLocation.h>
#include <Settings/RelativeDate.h>
#include <Settings/SettingsControls.h>

#include <AppModel/ColourSchemeGrid.h>

#include <PlatformKit/GObjectPtr.h>

#include "PreferencesWindowNames.h"

#include <cmath>
#include <string>

namespace ostrel {

namespace {

// The height of the screen the window opens on; 0 when there is none yet.
int screenHeight(GtkWidget* window)
{
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkMonitor* monitor = nullptr;
    // A window that is not realised yet has no surface, and the first monitor in the list is used
    // instead.
    if (GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window)))
        monitor = gdk_display_get_monitor_at_surface(display, surface);
    GListModel* monitors = gdk_display_get_monitors(display);
    GObjectPtr<GdkMonitor> first;
    if (!monitor && g_list_model_get_n_items(monitors) > 0) {
        // The list model returns a new reference, which first releases; the monitor found by
        // surface is borrowed and must not be released.
        first.reset(GDK_MONITOR(g_list_model_get_item(monitors, 0)));
        monitor = first.get();
    }
    if (!monitor)
        return 0;
    GdkRectangle area {};
    gdk_monitor_get_geometry(monitor, &area);
    return area.height;
}

void setAccessibleName(GtkWidget* widget, std::string_view name)
{
    // A string_view need not end in a null character, which the C call needs, hence the copy.
    std::string text(name);
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, text.c_str(), -1);
}

// Adds a wrapped note to the group and returns its label so that the text can be changed later.
// Since it is not a preferences row, libadwaita places it below the group's list of rows, even
// when rows are added afterwards.
GtkLabel* addFooter(AdwPreferencesGroup* group, std::string_view text)
{
    std::string copy(text);
    auto* label = gtk_label_new(copy.c_str());
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "caption");
    gtk_widget_add_css_class(label, "dim-label");
    gtk_widget_set_margin_top(label, 6);
    adw_preferences_group_add(group, label);
    return GTK_LABEL(label);
}

// The option's label doubles as the font family name. The index must lie within the picker's
// options.
std::string fontFamilyOf(const SettingsPicker& picker, std::size_t index)
{
    return picker.options[index].label;
}

}

SettingsWindow::SettingsWindow(const SettingsContext& context, std::function<void()> destroyed)
    : m_context(context)
{
    auto* window = adw_preferences_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Settings");
    if (context.application)
        gtk_window_set_application(GTK_WINDOW(window), context.application);
    adw_preferences_window_set_search_enabled(ADW_PREFERENCES_WINDOW(window), FALSE);
    // A window of its own beside the others, which stay usable while it is open.
    gtk_window_set_modal(GTK_WINDOW(window), FALSE);
    // Has to be set before buildPanes, because addPage reaches the window through window().
    m_window = std::make_unique<OwnedWindow>(GTK_WINDOW(window), std::move(destroyed));
    buildPanes();
    // Labels the widgets that exist at this moment, so it follows buildPanes.
    namePreferencesWindowParts(window);
    selectPane(storedSettingsPane(context.settings));
    // Connected after the stored pane is restored: page changes while the window is being filled
    // would otherwise store a different pane before the saved one is read.
    m_signals.push_back(connectSignal(window, "notify::visible-page-name", [this] { paneChanged(); }));
    // Runs the refreshers whichever key changed, so a setting altered elsewhere shows up here too.
    m_settingsChanges = context.settings.observeAll([this](std::string_view) {
        for (const auto& refresh : m_refreshers)
            refresh();
    });
}

// What could still call into the widgets is dropped first, and the window goes last.
SettingsWindow::~SettingsWindow()
{
    m_settingsChanges.reset();
    m_subscriptions.clear();
    m_signals.clear();
    m_window.reset();
}

// Brings values that can change outside the settings up to date before showing the window. Does
// nothing once the window is gone.
void SettingsWindow::present()
{
    if (auto* shown = window()) {
        // The default application, the updater and the hosted sections are brought up to date
        // before the refreshers run, because the refreshers copy from the first two.
        m_defaultAppRow.refresh();
        m_context.updater.refresh();
        for (const auto& section : m_hosted)
            section->shown();
        for (const auto& refresh : m_refreshers)
            refresh();
        gtk_window_present(shown);
    }
}

// Reads the pane back from the visible page's name, which addPage set to the pane's raw value. No
// window, no name or an unknown name gives general.
SettingsPane SettingsWindow::pane() const
{
    if (!window())
        return SettingsPane::general;
    const char* name = adw_preferences_window_get_visible_page_name(ADW_PREFERENCES_WINDOW(window()));
    return settingsPaneFromRawValue(name ? name : "").value_or(SettingsPane::general);
}

void SettingsWindow::selectPane(SettingsPane pane)
{
    if (!window())
        return;
    std::string name(rawValue(pane));
    adw_preferences_window_set_visible_page_name(ADW_PREFERENCES_WINDOW(window()), name.c_str());
    // Called directly because the constructor selects a pane before the notify signal is
    // connected. Later both may run, and the second pass stores and sizes the same values again.
    paneChanged();
}

// Remembers the selected pane for the next window and fits the height to it, within what
// settingsWindowHeight works out from the screen's height. That height is 0 when no monitor is
// known.
void SettingsWindow::paneChanged()
{
    auto selected = pane();
    storeSettingsPane(m_context.settings, selected);
    // The window takes the selected pane's height, shown or not; the width stays.
    gtk_window_set_default_size(window(), settingsWindowWidth, settingsWindowHeight(selected, screenHeight(GTK_WIDGET(window()))));
}

// Runs the refresh once, so the control starts with the stored value, and keeps it for later
// changes. The functions hold raw widget pointers and are meant to run while the window exists.
void SettingsWindow::bind(std::function<void()> refresh)
{
    refresh();
    m_refreshers.push_back(std::move(refresh));
}

AdwPreferencesPage* SettingsWindow::addPage(SettingsPane pane)
{
    const auto& info = settingsPaneInfo(pane);
    auto* page = ADW_PREFERENCES_PAGE(adw_preferences_page_new());
    std::string title(info.title);
    std::string name(rawValue(pane));
    std::string symbol(info.symbol);
    adw_preferences_page_set_title(page, title.c_str());
    adw_preferences_page_set_icon_name(page, symbol.c_str());
    // This name is the key that pane and selectPane use, so it must be the raw value and not the
    // visible title.
    adw_preferences_page_set_name(page, name.c_str());
    adw_preferences_window_add(ADW_PREFERENCES_WINDOW(window()), page);
    return page;
}

// Adds a group to the page; a null title leaves it without a heading. A footer passed here goes in
// before any content, which suits rows but not other widgets: those would land below the note.
AdwPreferencesGroup* SettingsWindow::addGroup(AdwPreferencesPage* page, const char* title, std::string_view footer)
{
    auto* group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    if (title)
        adw_preferences_group_set_title(group, title);
    adw_preferences_page_add(page, group);
    if (!footer.empty())
        addFooter(group, footer);
    return group;
}

// Both lambdas keep a reference to toggle, so it must outlive this window; a temporary would leave
// them dangling.
void SettingsWindow::addToggle(AdwPreferencesGroup* group, const SettingsToggle& toggle)
{
    auto* row = adw_action_row_new();
    std::string title(toggle.title);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    if (!toggle.description.empty()) {
        std::string description(toggle.description);
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), description.c_str());
    }
    auto* control = gtk_switch_new();
    gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), control);
    // Makes a click anywhere on the row flip the switch.
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), control);
    adw_preferences_group_add(group, row);
    // The comparison ends the loop: the user switches on, the handler stores true, the refresh
    // finds true on both sides and leaves the switch alone.
    bind([this, control, &toggle] {
        bool on = toggle.isOn(m_context.settings);
        if (gtk_switch_get_active(GTK_SWITCH(control)) != on)
            gtk_switch_set_active(GTK_SWITCH(control), on);
    });
    // Connected after bind, so filling in the first value does not write it back to the settings.
    m_signals.push_back(connectSignal(control, "notify::active", [this, control, &toggle] {
        toggle.set(m_context.settings, gtk_switch_get_active(GTK_SWITCH(control)));
    }));
}

// Adds a drop-down for the picker's options, which like a toggle is held by reference and must
// outlive the window. The model is filled in option order, so a position in the list is also an
// index into picker.options.
void SettingsWindow::addPicker(AdwPreferencesGroup* group, const SettingsPicker& picker, bool showsFontFallback)
{
    auto* labels = gtk_string_list_new(nullptr);
    for (const auto& option : picker.options)
        gtk_string_list_append(labels, option.label.c_str());
    auto* row = adw_combo_row_new();
    adw_combo_row_set_model(ADW_COMBO_ROW(row), G_LIST_MODEL(labels));
    // The row keeps its own reference to the model.
    g_object_unref(labels);
    std::string label(picker.label);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), label.c_str());
    if (!picker.identifier.empty()) {
        std::string identifier(picker.identifier);
        gtk_widget_set_name(row, identifier.c_str());
    }
    adw_preferences_group_add(group, row);
    bind([this, row, &picker, showsFontFallback] {
        auto index = picker.selectedIndex(m_context.settings);
        // A stored value that matches none of the options selects nothing in the row.
        guint position = index ? static_cast<guint>(*index) : GTK_INVALID_LIST_POSITION;
        if (adw_combo_row_get_selected(ADW_COMBO_ROW(row)) != position)
            adw_combo_row_set_selected(ADW_COMBO_ROW(row), position);
        if (!showsFontFallback)
            return;
        // A font this computer lacks is drawn in the nearest one it has: say which.
        auto generic = index ? genericFamily(picker.key, picker.options[*index].value) : std::nullopt;
        // Needs a selected option and a generic family for it. If either is missing there is no
        // fallback to name.
        auto fallback = generic ? fontFallback(fontFamilyOf(picker, *index), *generic) : std::nullopt;
        // Set even when empty, so a note about an earlier font disappears. With a fallback of
        // Cantarell it reads "Shown in Cantarell".
        std::string subtitle = fallback ? "Shown in " + *fallback : "";
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), subtitle.c_str());
    });
    m_signals.push_back(connectSignal(row, "notify::selected", [this, row, &picker] {
        auto position = adw_combo_row_get_selected(ADW_COMBO_ROW(row));
        // Skips the empty selection made by the refresh, so a stored value outside the options is
        // kept until the user picks one.
        if (position != GTK_INVALID_LIST_POSITION)
            picker.select(m_context.settings, position);
    }));
}

// Shows the theme options as linked toggle buttons, with a refresher and a handler per button.
void SettingsWindow::addThemePicker(AdwPreferencesGroup* group)
{
    const auto& picker = SettingsPickers::theme();
    auto* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "Theme");
    auto* buttons = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_add_css_class(buttons, "linked");
    gtk_widget_set_valign(buttons, GTK_ALIGN_CENTER);
    GtkWidget* first = nullptr;
    for (std::size_t index = 0; index < picker.options.size(); ++index) {
        auto* button = gtk_toggle_button_new_with_label(picker.options[index].label.c_str());
        setAccessibleName(button, picker.options[index].label);
        // Joining the first button's group makes the buttons exclude one another.
        if (first)
            gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(button), GTK_TOGGLE_BUTTON(first));
        else
            first = button;
        gtk_box_append(GTK_BOX(buttons), button);
        bind([this, button, index, &picker] {
            // With no stored match the optional is empty and equals no index, so none of the
            // buttons is chosen.
            bool chosen = picker.selectedIndex(m_context.settings) == index;
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)) != chosen)
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(button), chosen);
        });
        m_signals.push_back(connectSignal(button, "toggled", [this, button, index, &picker] {
            // Toggled fires for the button going off as well as the one going on. Moving from the
            // first to the third runs this twice, and the third alone writes its index.
            if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button)))
                picker.select(m_context.settings, index);
        }));
    }
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), buttons);
    adw_preferences_group_add(group, row);
}

void SettingsWindow::addFontSizeSlider(AdwPreferencesGroup* group)
{
    auto* row = adw_action_row_new();
    std::string title(FontSizeSlider::label);
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title.c_str());
    auto* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, FontSizeSlider::minimum, FontSizeSlider::maximum,
        FontSizeSlider::step);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    // The first increment is for the arrow keys, the second for paging, which moves two steps.
    gtk_range_set_increments(GTK_RANGE(scale), FontSizeSlider::step, FontSizeSlider::step * 2);
    gtk_widget_set_size_request(scale, 200, -1);
    gtk_widget_set_valign(scale, GTK_ALIGN_CENTER);
    setAccessibleName(scale, "Font size");
    auto* value = gtk_label_new("");
    gtk_widget_add_css_class(value, "numeric");
    // Reserves room for five characters, so the slider does not shift when the number gains a
    // digit.
    gtk_label_set_width_chars(GTK_LABEL(value), 5);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), scale);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), value);
    adw_preferences_group_add(group, row);
    bind([this, scale, value] {
        double points = FontSizeSlider::value(m_context.settings);
        if (gtk_range_get_value(GTK_RANGE(scale)) != points)
            gtk_range_set_value(GTK_RANGE(scale), points);
        // Outside the comparison, because the label has to be filled even when the slider already
        // stands at the stored value.
        gtk_label_set_text(GTK_LABEL(value), FontSizeSlider::valueText(points).c_str());
    });
    m_signals.push_back(connectSignal(scale, "value-changed", [this, scale] {
        double points = gtk_range_get_value(GTK_RANGE(scale));
        // The slider moves in whole points; a value stored elsewhere stays until it is moved.
        if (std::round(points) != FontSizeSlider::value(m_context.settings))
            FontSizeSlider::set(m_context.settings, points);
    }));
}

// Shows which application opens Markdown files and offers to change it. Texts and button state
// come from m_defaultAppRow, and the refresher copies them into the widgets.
void SettingsWindow::addDefaultAppRow(AdwPreferencesGroup* group)
{
    auto* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "Markdown files open in");
    auto* button = gtk_button_new_with_label("Make Ostrel MD the Default");
    gtk_widget_set_name(button, "settings.makeDefault");
    gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), button);
    adw_preferences_group_add(group, row);
    // The label is kept because the refresher replaces its text as the row's state changes.
    GtkLabel* note = addFooter(group, m_defaultAppRow.noteText());
    bind([this, row, button, note] {
        adw_action_row_set_subtitle(ADW_ACTION_ROW(row), m_defaultAppRow.handlerText().c_str());
        gtk_label_set_text(note, std::string(m_defaultAppRow.noteText()).c_str());
        gtk_widget_set_visible(button, m_defaultAppRow.showsButton());
        // Greyed out while a request is under way, so it cannot be made twice.
        gtk_widget_set_sensitive(button, !m_defaultAppRow.asking());
    });
    m_signals.push_back(connectSignal(button, "clicked", [this] {
        m_defaultAppRow.makeDefault();
        // Run by hand so the row shows the state after the request at once, without waiting for a
        // settings change.
        for (const auto& refresh : m_refreshers)
            refresh();
    }));
    m_defaultAppRow.refresh();
}

// Builds the update controls, or a single explanatory row when the updater is not running. In that
// case it returns before subscribing to anything.
void SettingsWindow::addUpdateSection(AdwPreferencesPage* page)
{
    auto& updater = m_context.updater;
    // Worked out once while the pane is built; later refreshes leave this note as it is.
    auto footer = updater.settingsFooter(installLocationProblem(applicationFolder()));
    auto* group = ADW_PREFERENCES_GROUP(adw_preferences_group_new());
    adw_preferences_group_set_title(group, "Updates");
    adw_preferences_page_add(page, group);
    if (!updater.isRunning()) {
        auto* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "This build doesn’t check for updates.");
        adw_preferences_group_add(group, row);
        addFooter(group, footer);
        return;
    }
    // Like addToggle, but it mirrors an observable of the updater and writes through the given
    // member function. It returns the refresh function instead of binding it, so that one combined
    // refresh can serve the whole section.
    auto addSwitch = [&](const char* title, Observable<bool>& shown, void (AppUpdater::*set)(bool)) {
        auto* row = adw_action_row_new();
        adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), title);
        auto* control = gtk_switch_new();
        gtk_widget_set_valign(control, GTK_ALIGN_CENTER);
        adw_action_row_add_suffix(ADW_ACTION_ROW(row), control);
        adw_action_row_set_activatable_widget(ADW_ACTION_ROW(row), control);
        adw_preferences_group_add(group, row);
        m_signals.push_back(connectSignal(control, "notify::active", [this, control, set] {
            (m_context.updater.*set)(gtk_switch_get_active(GTK_SWITCH(control)));
        }));
        // The captured reference leads to the updater's own observable, so it stays valid after
        // addSwitch returns, for as long as the updater lives.
        auto refresh = [control, &shown] {
            if (gtk_switch_get_active(GTK_SWITCH(control)) != shown.get())
                gtk_switch_set_active(GTK_SWITCH(control), shown.get());
        };
        return std::pair { control, refresh };
    };
    auto refreshChecks = addSwitch("Check for updates automatically", updater.checksAutomatically,
        &AppUpdater::setChecksAutomatically).second;
    // The switch itself is needed here as well as its refresh, because its sensitivity depends on
    // other values.
    auto [downloads, refreshDownloads] = addSwitch("Download and install updates automatically",
        updater.downloadsAutomatically, &AppUpdater::setDownloadsAutomatically);
    auto* last = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(last), "Last checked");
    auto* lastValue = gtk_label_new("");
    gtk_widget_add_css_class(lastValue, "dim-label");
    adw_action_row_add_suffix(ADW_ACTION_ROW(last), lastValue);
    adw_preferences_group_add(group, last);
    auto* checkRow = adw_action_row_new();
    auto* check = gtk_button_new_with_label("Check for Updates…");
    gtk_widget_set_valign(check, GTK_ALIGN_CENTER);
    adw_action_row_add_suffix(ADW_ACTION_ROW(checkRow), check);
    adw_preferences_group_add(group, checkRow);
    addFooter(group, footer);
    m_signals.push_back(connectSignal(check, "clicked", [this] { m_context.updater.checkForUpdates(); }));

    // Captures by copy, since the function outlives this method inside m_refreshers and the
    // subscriptions.
    auto refresh = [this, refreshChecks, refreshDownloads, downloads, lastValue, check] {
        auto& shown = m_context.updater;
        refreshChecks();
        refreshDownloads();
        // Usable when checks are on and automatic downloads are allowed; with checks off it is
        // greyed out but keeps its position.
        gtk_widget_set_sensitive(downloads, shown.checksAutomatically.get() && shown.allowsAutomaticDownloads.get());
        // Measured against the current time, so presenting the window again renews the text even
        // if no check has happened since.
        gtk_label_set_text(GTK_LABEL(lastValue), lastCheckText(shown.lastCheck.get(), m_context.clock.date()).c_str());
        gtk_widget_set_sensitive(check, shown.canCheck.get());
    };
    bind(refresh);
    // Updater values do not arrive through the settings observer, so the ones read above are
    // subscribed to separately, and a change in one refreshes the section.
    m_subscriptions.push_back(updater.canCheck.observe([refresh](bool) { refresh(); }));
    m_subscriptions.push_back(updater.checksAutomatically.observe([refresh](bool) { refresh(); }));
    m_subscriptions.push_back(updater.downloadsAutomatically.observe([refresh](bool) { refresh(); }));
    m_subscriptions.push_back(updater.allowsAutomaticDownloads.observe([refresh](bool) { refresh(); }));
    m_subscriptions.push_back(updater.lastCheck.observe([refresh](const std::optional<Date>&) { refresh(); }));
}

// Places a section supplied from outside through hostedSections. A missing callback, an empty
// section and a section without a widget are treated alike.
void SettingsWindow::addHosted(AdwPreferencesPage* page, SettingsSlot slot, const char* title, std::string_view footer)
{
    auto section = m_context.hostedSections ? m_context.hostedSections(slot) : nullptr;
    GtkWidget* widget = section ? section->widget() : nullptr;
    if (!widget) {
        // Without its subsystem a titled slot still shows its heading and note.
        if (title)
            addGroup(page, title, footer);
        return;
    }
    if (ADW_IS_PREFERENCES_GROUP(widget)) {
        auto* group = ADW_PREFERENCES_GROUP(widget);
        const char* own = adw_preferences_group_get_title(group);
        // A group that brings its own title keeps it; the given one fills in when that is null or
        // empty.
        if (title && (!own || !*own))
            adw_preferences_group_set_title(group, title);
        adw_preferences_page_add(page, group);
        if (!footer.empty())
            addFooter(group, footer);
    } else {
        // The footer is held back here, since passing it to addGroup would put the note above a
        // hosted widget that is not a row.
        auto* group = addGroup(page, title);
        adw_preferences_group_add(group, widget);
        if (!footer.empty())
            addFooter(group, footer);
    }
    // Kept so the section lives on with its widget, and so present can tell it that it is being
    // shown.
    m_hosted.push_back(std::move(section));
}

// Fills the panes in the order in which their pages appear in the window. Within a page, the order
// of the calls is the order of the groups.
void SettingsWindow::buildPanes()
{
    auto* general = addPage(SettingsPane::general);
    addDefaultAppRow(addGroup(general, "Markdown Files"));
    addToggle(addGroup(general, "Windows"), SettingsToggles::openInNewWindow);
    addToggle(addGroup(general, "Privacy"), SettingsToggles::remoteImages);
    addUpdateSection(general);

    auto* appearance = addPage(SettingsPane::appearance);
    auto* theme = addGroup(appearance, nullptr);
    addThemePicker(theme);
    addFooter(theme, SettingsNotes::theme);
    auto* schemes = addGroup(appearance, "Colour Scheme");
    // Held in a member because the group takes just the widget, not the object behind it.
    m_colourSchemes = std::make_unique<ColourSchemeGrid>(m_context.settings);
    adw_preferences_group_add(schemes, m_colourSchemes->widget());
    // Neither the grid nor the note is a row, so the note has to be added second to stand below.
    addFooter(schemes, SettingsNotes::colourScheme);
    auto* text = addGroup(appearance, "Text");
    addFontSizeSlider(text);
    addPicker(text, SettingsPickers::bodyFont(), /*showsFontFallback=*/true);
    addPicker(text, SettingsPickers::codeFont(), /*showsFontFallback=*/true);
    auto* tables = addGroup(appearance, "Tables and Diagrams");
    addToggle(tables, SettingsToggles::wideTables);
    addToggle(tables, SettingsToggles::frozenTables);
    addToggle(tables, SettingsToggles::diagrams);

    auto* editor = addPage(SettingsPane::editor);
    auto* editing = addGroup(editor, "Editing");
    addPicker(editing, SettingsPickers::editorStyle(), /*showsFontFallback=*/false);
    addPicker(editing, SettingsPickers::editorFont(), /*showsFontFallback=*/true);
    addFooter(editing, SettingsNotes::editing);
    addToggle(addGroup(editor, "Saving"), SettingsToggles::autosave);
    // These two slots have no title, so without a section they leave no trace on the page.
    addHosted(editor, SettingsSlot::focus, nullptr);
    addHosted(editor, SettingsSlot::writingDesk, nullptr);

    auto* files = addPage(SettingsPane::files);
    auto* changes = addGroup(files, "When a File Changes");
    addToggle(changes, SettingsToggles::autoUpdate);
    addToggle(changes, SettingsToggles::highlightChanges);
    addToggle(addGroup(files, "Watched Folders"), SettingsToggles::textFiles);
    // Titled slots keep their heading and note even when no section is supplied, as does the
    // account slot below.
    addHosted(files, SettingsSlot::folderAccess, "Folder Access", SettingsNotes::folderAccess);
    addHosted(files, SettingsSlot::history, "History", SettingsNotes::history);

    auto* github = addPage(SettingsPane::github);
    addHosted(github, SettingsSlot::gitHubAccount, "Account", SettingsNotes::gitHubAccount);
}

}
