// ostrelmd-thumbnailer -s SIZE INPUT OUTPUT
// Draws the thumbnail of a markdown file as a PNG of at most SIZE x SIZE pixels.
#include "ThumbnailProvider.h"

#include <PlatformKit/FileError.h>

#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig and Pango keep their font caches until the process ends.
extern "C" const char* __lsan_default_suppressions()
{
    // Leak reports with a stack frame that matches one of these patterns are dropped; leaks in the
    // program's own code still count.
    return "leak:libfontconfig.so\nleak:libpango\nleak:libharfbuzz.so\nleak:libcairo.so\n";
}
#endif

namespace {

int usage()
{
    std::cerr << "usage: ostrelmd-thumbnailer -s SIZE INPUT OUTPUT\n";
    // Exit status 2 means a wrong command line; 1 is kept for files that could not be read or
    // written.
    return 2;
}

// Thumbnailers are handed file names and file:// URIs alike.
std::string localPath(const std::string& argument)
{
    if (!argument.starts_with("file://"))
        return argument;
    std::string path;
    for (size_t index = 7; index < argument.size(); ++index) {
        // An escape needs two characters after the '%', so a '%' too near the end is copied as it
        // stands.
        if (argument[index] == '%' && index + 2 < argument.size()) {
            int value = 0;
            auto [end, error] = std::from_chars(argument.data() + index + 1, argument.data() + index + 3, value, 16);
            // Both characters must be hex digits: "%20" becomes a space, while in "%2x" parsing
            // stops after the 2 and the '%' is kept as text.
            if (error == std::errc() && end == argument.data() + index + 3) {
                path += static_cast<char>(value);
                index += 2;
                continue;
            }
        }
        path += argument[index];
    }
    // Drop an authority ("file://localhost/...").
    if (!path.starts_with("/")) {
        // "localhost/a.md" becomes "/a.md"; without a slash there is no path left and the result
        // is empty.
        auto slash = path.find('/');
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    return path;
}

}

int main(int argc, char** argv)
{
    std::optional<int> size;
    std::vector<std::string> positional;
    for (int index = 1; index < argc; ++index) {
        std::string_view argument = argv[index];
        if (argument == "-s" || argument == "--size") {
            if (++index >= argc)
                return usage();
            std::string_view text = argv[index];
            int value = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The whole argument must be a positive number that fits an int, so "128px" and "0"
            // are refused. Sizes above 4096 pass here and are clamped in writePNG.
            if (error != std::errc() || end != text.data() + text.size() || value <= 0)
                return usage();
            size = value;
        } else if (argument.starts_with("-") && argument.size() > 1) {
            return usage();
        } else {
            positional.emplace_back(argument);
        }
    }
    if (positional.size() != 2)
        return usage();

    try {
        ostrel::ThumbnailProvider::writePNG(localPath(positional[0]), size.value_or(256), localPath(positional[1]));
    } catch (const ostrel::FileError& error) {
        std::cerr << "ostrelmd-thumbnailer: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
