#pragma once

#include <Settings/DefaultApp.h>
#include <Settings/SettingsContext.h>
#include <Settings/SettingsPane.h>

#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <memory>
#include <vector>

namespace ostrel {

class ColourSchemeGrid;

// The settings window: five panes of rows, each row bound to its stored setting and writing it
// the moment it changes. The selected pane is kept in "settings.pane". Main thread only.
class SettingsWindow {
public:
    // `context` must outlive the window; `destroyed` runs when the user closes it.
    SettingsWindow(const SettingsContext& context, std::function<void()> destroyed);
    ~SettingsWindow();
    SettingsWindow(const SettingsWindow&) = delete;
    SettingsWindow& operator=(const SettingsWindow&) = delete;

    GtkWindow* window() const { return m_window ? m_window->get() : nullptr; }
    void present();
    SettingsPane pane() const;
    void selectPane(SettingsPane pane);

private:
    struct Binding;

    AdwPreferencesPage* addPage(SettingsPane pane);
    AdwPreferencesGroup* addGroup(AdwPreferencesPage* page, const char* title, std::string_view footer = {});
    void addToggle(AdwPreferencesGroup* group, const struct SettingsToggle& toggle);
    void addPicker(AdwPreferencesGroup* group, const struct SettingsPicker& picker, bool showsFontFallback);
    void addThemePicker(AdwPreferencesGroup* group);
    void addFontSizeSlider(AdwPreferencesGroup* group);
    void addDefaultAppRow(AdwPreferencesGroup* group);
    void addUpdateSection(AdwPreferencesPage* page);
    // The section handed in for `slot`, under `title` and `footer` when it brings no heading.
    void addHosted(AdwPreferencesPage* page, SettingsSlot slot, const char* title, std::string_view footer = {});
    void buildPanes();
    void paneChanged();
    void bind(std::function<void()> refresh);

    const SettingsContext& m_context;
    DefaultApp m_defaultApp;
    DefaultAppRowModel m_defaultAppRow { m_defaultApp };
    std::unique_ptr<ColourSchemeGrid> m_colourSchemes;
    // Go after the window, which holds their widgets.
    std::vector<std::unique_ptr<HostedSettingsSection>> m_hosted;
    std::vector<std::function<void()>> m_refreshers;
    std::vector<SignalConnection> m_signals;
    std::vector<Subscription> m_subscriptions;
    Subscription m_settingsChanges;
    std::unique_ptr<OwnedWindow> m_window;
};

}
