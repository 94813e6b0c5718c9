/*
 * Translates symbol names into icon theme names by searching a fixed table from the top. Names
 * must match exactly, including case: "bold" gives "format-text-bold-symbolic", while "Bold" falls
 * through to the missing-image icon.
 */
#pragma once

#include <string>
#include <string_view>

namespace ostrel {

// The icon theme's name for a symbol of the format catalogue and the reader tools.
inline std::string toolIconName(std::string_view symbol)
{
    struct Entry {
        std::string_view symbol;
        std::string_view icon;
    };
    // Built at compile time and shared by all calls. A new tool needs its own row here, or it
    // shows the fallback.
    static constexpr Entry entries[] = {
        { "textformat.size", "format-justify-left-symbolic" },
        { "bold", "format-text-bold-symbolic" },
        { "italic", "format-text-italic-symbolic" },
        { "strikethrough", "format-text-strikethrough-symbolic" },
        { "chevron.left.forwardslash.chevron.right", "applications-engineering-symbolic" },
        { "link", "insert-link-symbolic" },
        { "photo", "insert-image-symbolic" },
        { "list.bullet", "view-list-bullet-symbolic" },
        { "list.number", "view-list-ordered-symbolic" },
        { "checklist", "checkbox-checked-symbolic" },
        { "text.quote", "insert-text-symbolic" },
        { "curlybraces", "text-x-generic-symbolic" },
        { "tablecells", "view-grid-symbolic" },
        { "minus", "list-remove-symbolic" },
        { "decrease.indent", "format-indent-less-symbolic" },
        { "increase.indent", "format-indent-more-symbolic" },
        { "info.circle", "help-about-symbolic" },
        { "clock.arrow.circlepath", "document-open-recent-symbolic" },
    };
    for (const auto& entry : entries) {
        if (entry.symbol == symbol)
            return std::string(entry.icon);
    }
    // An unknown symbol still yields a name that can be shown, so callers get no empty string to
    // handle.
    return "image-missing-symbolic";
}

}
