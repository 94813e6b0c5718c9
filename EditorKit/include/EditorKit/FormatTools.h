#pragma once

#include <EditorKit/MarkdownCommand.h>

#include <string>
#include <vector>

namespace ostrel {

// One button of the format bar and item of the Format menu.
struct FormatTool {
    std::string id;
    std::string title;
    // The name of the symbol image shown on the button.
    std::string symbol;
    MarkdownCommand command;

    friend bool operator==(const FormatTool&, const FormatTool&) = default;
};

// The fixed catalogue both the format bar and the Format menu are built from, in display order.
namespace FormatTools {

// Five groups: inline styles, link and image, blocks, table and divider, outdent and indent.
const std::vector<std::vector<FormatTool>>& groups();
// Body and the six heading levels.
const std::vector<FormatTool>& styles();

}

}
