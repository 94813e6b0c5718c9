#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ostrel {

// The images behind symbol names. Stored symbol names (in users' libraries) stay as they are;
// each maps to one image of the pinned icon set, shipped in the application's resources as a
// symbolic icon of the icon theme.
namespace IconSymbols {

struct Mapping {
    std::string_view symbol;
    // The image's file name in the icon set, without ".svg".
    std::string_view image;
};

// Every symbol with an image: the catalogue's and those the application names itself.
std::span<const Mapping> mappings();
// The symbols the application's own code draws (menus, marks, tree rows), beside the catalogue.
std::span<const std::string_view> applicationSymbols();

// The icon-set image of a symbol; none when it has none.
std::optional<std::string_view> image(std::string_view symbol);
// The themed icon name of a symbol ("ostrel-doc.text-symbolic"), whether or not it has an image.
std::string iconName(std::string_view symbol);
// Where the image lies in the application's resources.
std::string resourcePath(std::string_view symbol);

}

}
