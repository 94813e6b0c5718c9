/*
 * Builds the line under a card's title from the document's place, or its location when the place
 * is empty, and the text for its last opening.
 */
#include <LibraryBrowser/CardSubtitle.h>

#include <LibraryBrowser/OpenedText.h>

namespace ostrel {

std::string cardSubtitle(const LibraryDocument& document, Date now)
{
    std::string where = document.place.empty() ? document.location : document.place;
    std::optional<Date> opened;
    if (document.openedAt)
        opened = Date(*document.openedAt);
    std::string when = openedText(opened, now);
    if (where.empty())
        return when;
    if (when.empty())
        return where;
    return where + " \u00B7 " + when;
}

}
