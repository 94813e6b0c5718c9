/*
 * Turns comma-separated text into a set of identifiers, dropping pieces that do not parse and
 * merging duplicates.
 */
#include <AppModel/IDList.h>

namespace ostrel {

std::set<Uuid> decodeIDList(std::string_view text)
{
    std::set<Uuid> identifiers;
    while (!text.empty()) {
        auto comma = text.find(',');
        auto piece = text.substr(0, comma);
        if (auto identifier = Uuid::fromString(piece))
            identifiers.insert(*identifier);
        // The last piece has no comma after it.
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return identifiers;
}

}
