#pragma once

#include <PlatformKitTesting/ScopedEnvironment.h>

#include <filesystem>

namespace ostrel::testing {

// Points $XDG_DATA_HOME (and so the home Trash) at `folder` while it lives, so tests never touch
// the user's own data or Trash.
class TemporaryDataHome {
public:
    explicit TemporaryDataHome(const std::filesystem::path& folder)
        : m_variable("XDG_DATA_HOME", folder)
    {
    }

private:
    ScopedEnvironment m_variable;
};

}
