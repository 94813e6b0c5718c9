#pragma once

#include <LibraryBrowser/ThumbnailCache.h>

#include <AppModel/LibraryDocument.h>

#include <gtk/gtk.h>

#include <memory>

namespace ostrel {

// A listed document's picture as the cards and the table's previews show it: the drawn page over
// the symbol that stands in while there is none (a GitHub file, a file that is missing or cannot
// be read, a page not drawn yet). A missing document's picture is faded. Main thread only.
struct DocumentPicture {
    // What goes into the layout: the symbol, and the page over it.
    GtkWidget* frame = nullptr;
    GtkWidget* page = nullptr;
    GtkWidget* symbol = nullptr;

    static DocumentPicture make(int width, int height);
    static const char* symbolName(const LibraryDocument& document);

    // The document's symbol and fading; the page shown stays until it is replaced or cleared.
    void showDocument(const LibraryDocument& document) const;
    // The symbol alone.
    void clearPage() const;
    void showPage(std::shared_ptr<const ThumbnailImage> image) const;
    bool hasPage() const;
};

}
