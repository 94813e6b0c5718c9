#pragma once

#include <Settings/SettingsSection.h>

namespace ostrel {

class AppModel;
class Settings;

// The settings window's sections that the document view, the projects and the history views
// build: focus fading, the Zivodav Eror, the folder grants and the history keep setting. The
// GitHub account slot is left empty here. `model` and `settings` outlive every section made.
SettingsSectionMaker applicationSettingsSections(AppModel& model, Settings& settings);

}
