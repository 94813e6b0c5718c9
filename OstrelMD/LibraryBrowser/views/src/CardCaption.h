#pragma once

#include <LibraryBrowser/DocumentCellParts.h>

#include <gtk/gtk.h>

#include <optional>
#include <string>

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

    // What the caption shows now, and the labels' key it showed them for.
    std::optional<LibraryDocument> shown;
    std::optional<std::string> labelsKey;

    static CardCaption make();
    // `owner` keeps the location line until the next document. Shown again, the same document
    // keeps its labels and location line (a link a person may be clicking) unless they changed.
    void show(const LibraryDocument& document, const DocumentCellParts* parts, GObject* owner);
};

}
