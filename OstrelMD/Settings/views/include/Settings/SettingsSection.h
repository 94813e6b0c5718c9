#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

namespace ostrel {

// The places in the settings window whose sections other subsystems build.
enum class SettingsSlot { focus, writingDesk, folderAccess, history, gitHubAccount };

// A section built elsewhere and placed by the settings window. An AdwPreferencesGroup goes into
// its pane as it is; any other widget goes into a group the window makes for the slot. The
// section keeps its widget and its bindings alive as long as it lives.
class HostedSettingsSection {
public:
    virtual ~HostedSettingsSection() = default;
    virtual GtkWidget* widget() const = 0;
    // The settings window was brought forward again: lists and figures are read again.
    virtual void shown() { }
};

// Makes the section for a slot; null leaves the slot as the settings window has it.
using SettingsSectionMaker = std::function<std::unique_ptr<HostedSettingsSection>(SettingsSlot slot)>;

}
