#pragma once

#include <PlatformKit/ApplicationID.h>

#include <filesystem>

namespace ostrel {

// The application's folders under the XDG base directories, read from the environment on
// every call (so tests can point them at temporary folders). A variable that is unset, empty
// or not an absolute path is ignored, as the XDG specification says, and the default below
// $HOME is used; without a usable $HOME the home folder comes from the password database.
// Nothing is created: callers create the folder they are about to write into.
struct XdgPaths {
    // $XDG_DATA_HOME/ostrelmd, by default ~/.local/share/ostrelmd: the stores and history.
    static std::filesystem::path dataFolder();
    // $XDG_CACHE_HOME/ostrelmd, by default ~/.cache/ostrelmd: anything that can be rebuilt.
    static std::filesystem::path cacheFolder();
    // $XDG_CONFIG_HOME/ostrelmd, by default ~/.config/ostrelmd: the settings.
    static std::filesystem::path configFolder();

    // The user's home folder.
    static std::filesystem::path homeFolder();
};

}
