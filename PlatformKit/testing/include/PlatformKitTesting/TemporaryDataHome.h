#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::testing {

// Points $XDG_DATA_HOME (and so the home Trash) at `folder` while it lives, so tests never touch
// the user's own data or Trash.
class TemporaryDataHome {
public:
    explicit TemporaryDataHome(const std::filesystem::path& folder)
    {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            m_old = old;
        ::setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    ~TemporaryDataHome()
    {
        if (m_old)
            ::setenv("XDG_DATA_HOME", m_old->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    TemporaryDataHome(const TemporaryDataHome&) = delete;
    TemporaryDataHome& operator=(const TemporaryDataHome&) = delete;

private:
    std::optional<std::string> m_old;
};

}
