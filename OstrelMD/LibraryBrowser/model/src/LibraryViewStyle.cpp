/*
 * Maps view styles and sidebar tabs to the strings that name them, and back. The two parsers try
 * each enumerator through rawValue, so a spelling is written in one place only, and a string that
 * matches none gives nullopt.
 */
#include <LibraryBrowser/LibraryViewStyle.h>

namespace ostrel {

std::string_view rawValue(LibraryViewStyle style)
{
    switch (style) {
    case LibraryViewStyle::cards:
        return "cards";
    case LibraryViewStyle::previews:
        return "previews";
    case LibraryViewStyle::list:
        return "list";
    }
    return {};
}

std::optional<LibraryViewStyle> libraryViewStyleFromRawValue(std::string_view raw)
{
    for (auto style : { LibraryViewStyle::cards, LibraryViewStyle::previews, LibraryViewStyle::list }) {
        if (rawValue(style) == raw)
            return style;
    }
    return std::nullopt;
}

std::string_view rawValue(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::library:
        return "library";
    case SidebarTab::recents:
        return "recents";
    case SidebarTab::folders:
        return "folders";
    }
    return {};
}

std::string_view title(SidebarTab tab)
{
    switch (tab) {
    case SidebarTab::library:
        return "Library";
    case SidebarTab::recents:
        return "Recents";
    case SidebarTab::folders:
        return "Folders";
    }
    return {};
}

std::optional<SidebarTab> sidebarTabFromRawValue(std::string_view raw)
{
    // A tab missing from this list could still be written by rawValue but not read back, and
    // LibrarySidebarModel::tab would then fall back to library.
    for (auto tab : { SidebarTab::library, SidebarTab::recents, SidebarTab::folders }) {
        if (rawValue(tab) == raw)
            return tab;
    }
    return std::nullopt;
}

}
