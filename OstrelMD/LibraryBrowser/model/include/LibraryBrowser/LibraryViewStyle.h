#pragma once

#include <optional>
#include <string_view>

namespace ostrel {

// How the document list shows its documents; stored by raw value.
enum class LibraryViewStyle { cards, previews, list };

std::string_view rawValue(LibraryViewStyle style);
// Exactly "cards", "previews" or "list"; none otherwise.
std::optional<LibraryViewStyle> libraryViewStyleFromRawValue(std::string_view raw);

// The sidebar's tabs in the order the picker offers them; stored in "library.sidebarTab".
enum class SidebarTab { library, recents, folders };

std::string_view rawValue(SidebarTab tab);
std::string_view title(SidebarTab tab);
// Exactly "library", "recents" or "folders"; none otherwise (the sidebar then shows Library).
std::optional<SidebarTab> sidebarTabFromRawValue(std::string_view raw);

}
