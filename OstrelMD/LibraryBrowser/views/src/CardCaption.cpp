/*
 * Builds the widgets under a card's picture once and refills them for each document the card is
 * bound to. make() leaves both slots hidden; show() compares the document with the one it showed
 * last and leaves the name, mark and location line alone when they are equal. The subtitle is set
 * on each call, and the labels follow a key of their own.
 */
#include "CardCaption.h"

#include <LibraryBrowser/CardSubtitle.h>
#include <LibraryBrowser/StatusMarkView.h>

namespace ostrel {

namespace {

// A card shows at most two chips; a row of the table three.
constexpr std::size_t cardLabelLimit = 2;

// Stays hidden until cellparts::fill() puts a visible part in, so an empty slot takes none of the
// column's spacing.
GtkWidget* captionSlot()
{
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_halign(box, GTK_ALIGN_START);
    gtk_widget_set_visible(box, FALSE);
    return box;
}

}

CardCaption CardCaption::make()
{
    CardCaption caption;
    caption.root = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    GtkWidget* title = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    caption.name = gtk_label_new(nullptr);
    gtk_widget_add_css_class(caption.name, "library-card-name");
    gtk_label_set_wrap(GTK_LABEL(caption.name), TRUE);
    gtk_label_set_wrap_mode(GTK_LABEL(caption.name), PANGO_WRAP_WORD_CHAR);
    gtk_label_set_lines(GTK_LABEL(caption.name), 2);
    gtk_label_set_ellipsize(GTK_LABEL(caption.name), PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_xalign(GTK_LABEL(caption.name), 0);
    caption.mark = statusMarkImage(std::nullopt);
    gtk_box_append(GTK_BOX(title), caption.name);
    gtk_box_append(GTK_BOX(title), caption.mark);
    gtk_box_append(GTK_BOX(caption.root), title);

    caption.subtitle = gtk_label_new(nullptr);
    gtk_widget_add_css_class(caption.subtitle, "caption");
    gtk_widget_add_css_class(caption.subtitle, "dim-label");
    gtk_label_set_single_line_mode(GTK_LABEL(caption.subtitle), TRUE);
    gtk_label_set_ellipsize(GTK_LABEL(caption.subtitle), PANGO_ELLIPSIZE_END);
    gtk_label_set_xalign(GTK_LABEL(caption.subtitle), 0);
    // Holds the natural width to one character, so a long subtitle is ellipsized within the card's
    // width instead of widening it.
    gtk_label_set_max_width_chars(GTK_LABEL(caption.subtitle), 1);
    gtk_box_append(GTK_BOX(caption.root), caption.subtitle);

    caption.labels = captionSlot();
    gtk_box_append(GTK_BOX(caption.root), caption.labels);
    caption.location = captionSlot();
    gtk_widget_add_css_class(caption.location, "caption");
    gtk_widget_add_css_class(caption.location, "library-location");
    gtk_box_append(GTK_BOX(caption.root), caption.location);
    return caption;
}

void CardCaption::show(const LibraryDocument& document, const DocumentCellParts* parts, GObject* owner)
{
    const bool same = shown && *shown == document;
    if (!same) {
        gtk_label_set_text(GTK_LABEL(name), document.name.c_str());
        showStatusMark(mark, document.state);
    }
    // Set even for an equal document, as the text depends on the current time.
    std::string line = cardSubtitle(document, std::chrono::system_clock::now());
    gtk_label_set_text(GTK_LABEL(subtitle), line.c_str());
    // An empty label would reach assistive technologies named after its class.
    gtk_widget_set_visible(subtitle, !line.empty());
    // Labels can change while the document stays equal, so the key decides: "b" after "a" rebuilds
    // them, "a" after "a" keeps the widgets. Without a key to compare they are rebuilt on every
    // call.
    auto key = parts && parts->labelsKey ? std::optional(parts->labelsKey(document)) : std::nullopt;
    if (!same || !key || key != labelsKey)
        cellparts::fill(labels, parts && parts->labelChips ? parts->labelChips(document, cardLabelLimit) : nullptr);
    labelsKey = std::move(key);
    if (!same)
        cellparts::fillLocation(location, owner, parts, document);
    shown = document;
}

}
