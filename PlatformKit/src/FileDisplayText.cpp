#include <PlatformKit/FileDisplayText.h>

#include <PlatformKit/GLibPtr.h>

#include <glib.h>

namespace ostrel {

std::string fileDisplayText(std::string_view nameOrPath)
{
    if (g_utf8_validate_len(nameOrPath.data(), nameOrPath.size(), nullptr))
        return std::string(nameOrPath);
    // GLib reads a C string: a NUL byte, which no file name holds, ends the text.
    std::string bytes(nameOrPath.substr(0, nameOrPath.find('\0')));
    GCharPtr shown(g_filename_display_name(bytes.c_str()));
    return shown ? std::string(shown.get()) : std::string();
}

}
