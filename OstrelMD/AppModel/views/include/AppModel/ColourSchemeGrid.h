#pragma once

#include <AppModel/ColourScheme.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <vector>

namespace ostrel {

// The colour-scheme picker of the Appearance settings: one button per scheme, in order, each
// showing the scheme's light and dark preview, its title and its description. Clicking stores
// the scheme under "appearance.colourScheme"; the chosen one is outlined in its accent and
// follows the setting when it changes elsewhere. Main thread only.
class ColourSchemeGrid {
public:
    // `settings` must outlive this object.
    explicit ColourSchemeGrid(Settings& settings);
    ~ColourSchemeGrid();
    ColourSchemeGrid(const ColourSchemeGrid&) = delete;
    ColourSchemeGrid& operator=(const ColourSchemeGrid&) = delete;

    // The grid to place in a pane (owned here; the pane takes its own reference).
    GtkWidget* widget() const { return m_root.get(); }
    // The scheme's button, named "settings.colourScheme.<raw value>".
    GtkWidget* button(ColourScheme scheme) const;
    ColourScheme chosen() const { return m_chosen; }

private:
    struct Cell;

    void addCell(ColourScheme scheme);
    void showChosen();
    static void drawPreview(GtkDrawingArea* area, cairo_t* cairo, int width, int height, gpointer cell);

    Settings& m_settings;
    ColourScheme m_chosen = ColourScheme::system;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_flow = nullptr;
    std::vector<std::unique_ptr<Cell>> m_cells;
    Subscription m_schemeChanges;
};

}
