/*
 * Maps the stored theme choice to libadwaita's colour scheme and sets it on the default style
 * manager, once at construction and again whenever the theme key changes.
 */
#include <AppModel/AppTheme.h>

namespace ostrel {

AdwColorScheme adwColorScheme(AppThemeChoice choice)
{
    switch (choice) {
    case AppThemeChoice::light:
        return ADW_COLOR_SCHEME_FORCE_LIGHT;
    case AppThemeChoice::dark:
        return ADW_COLOR_SCHEME_FORCE_DARK;
    case AppThemeChoice::followSystem:
        return ADW_COLOR_SCHEME_DEFAULT;
    }
    // Reached only by a value outside the enumeration, which then follows the desktop.
    return ADW_COLOR_SCHEME_DEFAULT;
}

AppTheme::AppTheme(Settings& settings)
    : m_settings(settings)
{
    apply();
    m_themeChanges = m_settings.observe(StoredAppearance::themeKey, [this](std::string_view) { apply(); });
}

void AppTheme::apply()
{
    auto theme = m_settings.stringValue(StoredAppearance::themeKey, StoredAppearance::defaultTheme);
    adw_style_manager_set_color_scheme(adw_style_manager_get_default(), adwColorScheme(appThemeChoice(theme)));
}

}
