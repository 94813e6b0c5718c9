#include "SidebarSymbols.h"

#include <Projects/IconSymbols.h>
#include <Projects/SymbolImage.h>

namespace ostrel {

std::string sidebarIconName(const std::string& symbol)
{
    installSymbolsAndTints();
    if (IconSymbols::image(symbol))
        return IconSymbols::iconName(symbol);
    if (symbol == "ellipsis.circle")
        return "view-more-symbolic";
    // A themed name stored as it is; anything else falls back to a plain document.
    if (symbol.ends_with("-symbolic"))
        return symbol;
    return IconSymbols::iconName("doc.text");
}

}
