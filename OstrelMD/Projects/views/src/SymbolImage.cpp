/*
 * Turns symbol names into icon images and tints into CSS class names, backed by one style sheet
 * generated for the display. Building an image runs the installation first, while the class-name
 * functions return text only, so their classes have no effect until installSymbolsAndTints() has
 * succeeded once. Both sides spell a tint through Tint::rawValue or "none"; a spelling changed on
 * one side alone leaves widgets without a matching rule.
 */
#include <Projects/SymbolImage.h>

#include <Projects/IconCatalogue.h>
#include <Projects/IconSymbols.h>

#include <Resources/ApplicationResources.h>

namespace ostrel {

namespace {

// The named colours of the desktop's palette; teal has no name there.
const char* colourOf(TintChoice tint)
{
    switch (tint) {
    case TintChoice::red:
        return "@red_3";
    case TintChoice::orange:
        return "@orange_3";
    case TintChoice::yellow:
        return "@yellow_4";
    case TintChoice::green:
        return "@green_4";
    case TintChoice::teal:
        return "#2190a4";
    case TintChoice::blue:
        return "@blue_3";
    case TintChoice::purple:
        return "@purple_3";
    case TintChoice::grey:
        return "#9a9996";
    }
    return "#9a9996";
}

// When Tint::of yields no choice the result is "none", which styleSheet() gives rules of its own,
// so such widgets are still styled.
std::string suffix(const std::optional<std::string>& tint)
{
    auto choice = Tint::of(tint);
    return choice ? std::string(Tint::rawValue(*choice)) : std::string("none");
}

std::string styleSheet()
{
    std::string css;
    auto rules = [&](const std::string& name, const std::string& colour) {
        css += ".ostrel-tint-" + name + " { color: " + colour + "; }\n";
        css += ".ostrel-fill-" + name + " { background-color: alpha(" + colour + ", 0.15); border: 1px solid transparent; }\n";
        css += ".ostrel-stroke-" + name + " { background-color: transparent; border: 1px solid alpha(" + colour + ", 0.6); }\n";
        // Two classes outrank a lone .ostrel-dot, and the three of the outline rule below outrank
        // these two, so an outlined dot stays hollow whatever the rule order.
        css += ".ostrel-dot.ostrel-tint-" + name + " { background-color: " + colour + "; }\n";
        css += ".ostrel-dot.ostrel-outline.ostrel-tint-" + name + " { background-color: transparent; border: 1px solid " + colour + "; }\n";
    };
    for (auto tint : Tint::allCases)
        rules(std::string(Tint::rawValue(tint)), colourOf(tint));
    // Untinted widgets follow the surrounding text colour. The factors multiply: the fill for
    // "none" has 0.55 x 0.15, about 0.08 of that colour's opacity.
    rules("none", "alpha(currentColor, 0.55)");
    css += ".ostrel-chip { border-radius: 999px; padding: 2px 6px; }\n";
    css += ".ostrel-dot { min-width: 7px; min-height: 7px; border-radius: 999px; }\n";
    css += ".ostrel-swatch { min-width: 20px; min-height: 20px; border-radius: 999px; padding: 0; outline: none; }\n";
    // The first shadow is painted on top, so its 3px hide the inner part of the 5px one and a 2px
    // ring shows beyond a gap.
    css += ".ostrel-swatch-chosen { box-shadow: 0 0 0 3px @window_bg_color, 0 0 0 5px currentColor; }\n";
    // The transparent border holds its 1.5px from the start, so selecting a cell recolours it
    // without moving its neighbours.
    css += ".ostrel-symbol-cell { min-width: 38px; min-height: 32px; border-radius: 7px; padding: 0; border: 1.5px solid transparent; }\n";
    css += ".ostrel-symbol-cell.selected { background-color: alpha(@accent_color, 0.25); border-color: @accent_color; }\n";
    return css;
}

}

void installSymbolsAndTints()
{
    static bool installed = false;
    GdkDisplay* display = gdk_display_get_default();
    // Without a display the flag stays unset, so a later call can still install.
    if (installed || !display)
        return;
    installed = true;
    // The icon path below lies inside these resources, so they are registered before the theme is
    // pointed at it.
    registerApplicationResources();
    gtk_icon_theme_add_resource_path(gtk_icon_theme_get_for_display(display), "/org/ostrelmd/OstrelMD/icons");
    auto* provider = gtk_css_provider_new();
    std::string css = styleSheet();
    gtk_css_provider_load_from_data(provider, css.c_str(), static_cast<gssize>(css.size()));
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(provider), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display keeps its own reference to the provider; this drops the one from creation.
    g_object_unref(provider);
}

GtkWidget* symbolImage(const std::string& symbol)
{
    installSymbolsAndTints();
    auto* image = gtk_image_new_from_icon_name(IconSymbols::iconName(symbol).c_str());
    // The widget name carries the symbol as passed in, not the icon name derived from it.
    gtk_widget_set_name(image, symbol.c_str());
    return image;
}

GtkWidget* projectIcon(const ProjectSummary& project)
{
    return symbolImage(IconCatalogue::displaySymbol(project.icon, project.name, "rectangle.stack"));
}

GtkWidget* labelIcon(const LabelSummary& label)
{
    return symbolImage(IconCatalogue::displaySymbol(label.icon, label.name, "tag"));
}

std::string tintColourClass(const std::optional<std::string>& tint)
{
    return "ostrel-tint-" + suffix(tint);
}

std::string tintFillClass(const std::optional<std::string>& tint)
{
    return "ostrel-fill-" + suffix(tint);
}

std::string tintStrokeClass(const std::optional<std::string>& tint)
{
    return "ostrel-stroke-" + suffix(tint);
}

}
