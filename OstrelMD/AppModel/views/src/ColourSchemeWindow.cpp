/*
 * Keeps one CSS provider on the display for the object's whole life and refills it in apply(),
 * which runs at construction, when the scheme setting changes and when the dark flag flips.
 */
#include <AppModel/ColourSchemeWindow.h>

#include <AppModel/ColourSchemeStyle.h>
#include <AppModel/StoredAppearance.h>

#include <adwaita.h>

namespace ostrel {

ColourSchemeWindow::ColourSchemeWindow(Settings& settings)
    : m_settings(settings)
    , m_provider(adoptGObject(gtk_css_provider_new()))
{
    // Above the theme, so the scheme's accent replaces the desktop's.
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(m_provider.get()),
        GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    apply();
    m_schemeChanges = m_settings.observe(colourSchemeKey, [this](std::string_view) { apply(); });
    m_lookChanges = connectSignal(adw_style_manager_get_default(), "notify::dark", [this] { apply(); });
}

ColourSchemeWindow::~ColourSchemeWindow()
{
    // The display may already be closed at exit, and then there is nothing to remove the provider
    // from.
    if (auto* display = gdk_display_get_default())
        gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(m_provider.get()));
}

void ColourSchemeWindow::apply()
{
    StoredAppearance appearance(m_settings);
    const bool dark = adw_style_manager_get_dark(adw_style_manager_get_default());
    // Qualified, because the plain name would find the member palette(), which takes no arguments.
    auto colours = ostrel::palette(appearance.colourScheme(), dark);
    const auto sheet = colourSchemeStyleSheet(colours);
    // Loading replaces the provider's earlier rules, so nothing of the previous scheme lingers.
    gtk_css_provider_load_from_data(m_provider.get(), sheet.c_str(), static_cast<gssize>(sheet.size()));
    m_palette = colours;
}

}
