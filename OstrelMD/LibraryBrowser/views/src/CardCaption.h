#pragma once

#include <LibraryBrowser/DocumentCellParts.h>

#include <gtk/gtk.h>

namespace ostrel {

// The lines under a card's picture: the name with its state mark, the subtitle, the labels and
// the location line. Made once per card widget and shown again for each document it binds.
struct CardCaption {
    GtkWidget* root = nullptr;
    GtkWidget* name = nullptr;
    GtkWidget* mark = nullptr;
    GtkWidget* subtitle = nullptr;
    GtkWidget* labels = nullptr;
    GtkWidget* location = nullptr;

    static CardCaption make();
    // `owner` keeps the location line until the next document.
    void show(const LibraryDocument& document, const DocumentCellParts* parts, GObject* owner);
};

}
