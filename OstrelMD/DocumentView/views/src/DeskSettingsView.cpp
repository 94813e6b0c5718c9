/*
 * Builds two groups of preferences, one for how far other paragraphs fade and one for the writing
 * desk's window, key sounds and volume. The first reads its setting once and then only writes it.
 * The second runs both ways: a control's signal stores the new value, and any settings change
 * calls show(), which puts the stored values back into the controls. A flag held during show()
 * keeps that refresh from being stored again as if the user had made it.
 */
#include <DocumentView/DeskSettingsView.h>

#include <DocumentView/DeskSettings.h>

#include <PlatformKit/Settings.h>

#include <adwaita.h>

namespace ostrel {

namespace {

GtkWidget* note(const char* text)
{
    auto* label = gtk_label_new(text);
    gtk_label_set_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_widget_add_css_class(label, "caption");
    gtk_widget_add_css_class(label, "dim-label");
    gtk_widget_set_margin_top(label, 6);
    return label;
}

// A step of 0.01 suits the fractional settings behind it. The number is not drawn beside the
// slider, so a caller that wants the ends explained adds marks of its own.
GtkRange* makeSlider(double minimum, double maximum)
{
    auto* scale = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, minimum, maximum, 0.01);
    gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
    gtk_widget_set_hexpand(scale, TRUE);
    gtk_widget_set_size_request(scale, 200, -1);
    return GTK_RANGE(scale);
}

}

FocusSettingsView::FocusSettingsView(Settings& settings)
    : m_settings(settings)
    , m_root(refGObject(adw_preferences_group_new()))
{
    adw_preferences_group_set_title(ADW_PREFERENCES_GROUP(widget()), "Focus");
    auto* row = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(row), "Fade other paragraphs");
    m_slider = makeSlider(DeskSettings::fadeSliderMinimum, DeskSettings::fadeSliderMaximum);
    gtk_scale_add_mark(GTK_SCALE(m_slider), DeskSettings::fadeSliderMinimum, GTK_POS_BOTTOM, "Less");
    gtk_scale_add_mark(GTK_SCALE(m_slider), DeskSettings::fadeSliderMaximum, GTK_POS_BOTTOM, "More");
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_slider), GTK_ACCESSIBLE_PROPERTY_LABEL, "Fade other paragraphs", -1);
    // The value is set before the signal below is connected, so opening the settings stores
    // nothing.
    gtk_range_set_value(m_slider, DeskSettings::fadeSliderValue(settings));
    adw_action_row_add_suffix(ADW_ACTION_ROW(row), GTK_WIDGET(m_slider));
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(widget()), row);
    adw_preferences_group_add(ADW_PREFERENCES_GROUP(widget()),
        note("View > Focus (Shift+Ctrl+F) fades every paragraph but the one you are writing, by this much."));
    m_signals.push_back(connectSignal(m_slider, "value-changed",
        [this] { DeskSettings::setFadeSliderValue(m_settings, gtk_range_get_value(m_slider)); }));
}

WritingDeskSettingsView::WritingDeskSettingsView(Settings& settings, std::filesystem::path soundsFolder,
    std::function<std::unique_ptr<KeySoundOutput>()> makeSoundOutput)
    : m_settings(settings)
    , m_soundsFolder(std::move(soundsFolder))
    , m_makeSoundOutput(std::move(makeSoundOutput))
    , m_root(refGObject(adw_preferences_group_new()))
{
    auto* group = ADW_PREFERENCES_GROUP(widget());
    adw_preferences_group_set_title(group, "Zivodav Eror");

    m_open = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_open), "Open the Zivodav Eror");
    // The order is part of the logic: position 0 is stored as full screen, and show() selects 0 or
    // 1 by the same rule.
    const char* openChoices[] = { "Full Screen", "In a Window", nullptr };
    adw_combo_row_set_model(ADW_COMBO_ROW(m_open), G_LIST_MODEL(gtk_string_list_new(openChoices)));
    adw_preferences_group_add(group, m_open);

    auto* soundsRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(soundsRow), "Key sounds");
    m_sounds = GTK_SWITCH(gtk_switch_new());
    gtk_widget_set_valign(GTK_WIDGET(m_sounds), GTK_ALIGN_CENTER);
    // The row names its activatable switch by its title; a label of its own would say it twice.
    adw_action_row_add_suffix(ADW_ACTION_ROW(soundsRow), GTK_WIDGET(m_sounds));
    adw_action_row_set_activatable_widget(ADW_ACTION_ROW(soundsRow), GTK_WIDGET(m_sounds));
    adw_preferences_group_add(group, soundsRow);

    m_set = adw_combo_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_set), "Typewriter");
    // Position 1 means crisp, both when the choice is stored and in show(); reordering these names
    // would swap the sounds.
    const char* sets[] = { "Soft", "Crisp", nullptr };
    adw_combo_row_set_model(ADW_COMBO_ROW(m_set), G_LIST_MODEL(gtk_string_list_new(sets)));
    adw_preferences_group_add(group, m_set);

    m_volumeRow = adw_action_row_new();
    adw_preferences_row_set_title(ADW_PREFERENCES_ROW(m_volumeRow), "Volume");
    m_volume = makeSlider(DeskSettings::volumeMinimum, DeskSettings::volumeMaximum);
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_volume), GTK_ACCESSIBLE_PROPERTY_LABEL, "Volume", -1);
    adw_action_row_add_suffix(ADW_ACTION_ROW(m_volumeRow), GTK_WIDGET(m_volume));
    adw_preferences_group_add(group, m_volumeRow);
    adw_preferences_group_add(group,
        note("File > Open in Zivodav Eror (Shift+Ctrl+D) opens the document on its own, with the line you are typing in the middle."));

    // A sample plays when the user lets go of the volume, not while dragging.
    auto* release = gtk_gesture_click_new();
    // The capture phase gets the events on their way down, ahead of handlers in the bubble phase.
    // A gesture sees no key presses, so a volume changed from the keyboard is stored without a
    // sample.
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(release), GTK_PHASE_CAPTURE);
    m_signals.push_back(connectSignal(release, "released", [this] { volumeReleased(); }));
    // The slider takes ownership of the gesture.
    gtk_widget_add_controller(GTK_WIDGET(m_volume), GTK_EVENT_CONTROLLER(release));

    m_signals.push_back(connectSignal(m_open, "notify::selected", [this] {
        if (!m_writing)
            m_settings.setBool(DeskSettings::fullScreenKey, adw_combo_row_get_selected(ADW_COMBO_ROW(m_open)) == 0);
    }));
    m_signals.push_back(connectSignal(m_sounds, "notify::active", [this] {
        if (!m_writing)
            m_settings.setBool(DeskSettings::soundsKey, gtk_switch_get_active(m_sounds));
    }));
    m_signals.push_back(connectSignal(m_set, "notify::selected", [this] {
        if (m_writing)
            return;
        // Anything but position 1 counts as soft, which includes a combo row with nothing
        // selected.
        const auto set = adw_combo_row_get_selected(ADW_COMBO_ROW(m_set)) == 1 ? TypewriterSounds::Set::crisp : TypewriterSounds::Set::soft;
        m_settings.setString(DeskSettings::soundSetKey, TypewriterSounds::rawValue(set));
        // The choice is stored first because playSample() passes the settings, not the chosen set,
        // to the player.
        playSample();
    }));
    // Runs at each step of a drag, so the stored volume is already the final one when the release
    // plays its sample.
    m_signals.push_back(connectSignal(m_volume, "value-changed", [this] {
        if (!m_writing)
            m_settings.setDouble(DeskSettings::volumeKey, gtk_range_get_value(m_volume));
    }));
    // Any key's change refreshes all the controls; the key itself is ignored. This also keeps the
    // view right when a setting is changed elsewhere.
    m_settingsChanged = settings.observeAll([this](std::string_view) { show(); });
    show();
}

// Setting a control emits the same signal as a user's change. With m_writing true the handlers
// return early; without it each refresh would write settings, and the set's handler would also
// play a sample.
void WritingDeskSettingsView::show()
{
    m_writing = true;
    adw_combo_row_set_selected(ADW_COMBO_ROW(m_open), DeskSettings::fullScreen(m_settings) ? 0 : 1);
    const bool sounds = DeskSettings::sounds(m_settings);
    gtk_switch_set_active(m_sounds, sounds);
    adw_combo_row_set_selected(ADW_COMBO_ROW(m_set), DeskSettings::soundSet(m_settings) == TypewriterSounds::Set::crisp ? 1 : 0);
    gtk_range_set_value(m_volume, DeskSettings::volume(m_settings));
    // The choice of typewriter and the volume are greyed out while key sounds are off, but they
    // still show their stored values.
    gtk_widget_set_sensitive(m_set, sounds);
    gtk_widget_set_sensitive(m_volumeRow, sounds);
    m_writing = false;
}

void WritingDeskSettingsView::volumeReleased()
{
    playSample();
}

void WritingDeskSettingsView::playSample()
{
    // The player and its sound output are made at the first sample and then kept, so settings
    // opened without trying a sound create neither. With no factory given, the player gets a null
    // output.
    if (!m_player)
        m_player = std::make_unique<TypewriterSounds>(m_soundsFolder, m_makeSoundOutput ? m_makeSoundOutput() : nullptr, m_settings);
    playKeySoundSample(*m_player, m_settings);
}

}
