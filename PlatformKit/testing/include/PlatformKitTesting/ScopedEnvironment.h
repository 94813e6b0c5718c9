/*
 * Overrides an environment variable for a scope, saving the old value in the constructor and
 * restoring it in the destructor. Overlapping overrides of one variable must end in reverse order.
 */
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace ostrel::testing {

// Sets one environment variable (none: unsets it) while it lives, then puts back what was there.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value)
        : m_name(name)
    {
        // Copied, since setenv may invalidate the pointer. An empty m_old means the variable was
        // unset, which differs from set to "".
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ScopedEnvironment(const char* name, const std::string& value)
        : ScopedEnvironment(name, value.c_str())
    {
    }
    ScopedEnvironment(const char* name, const std::filesystem::path& value)
        : ScopedEnvironment(name, value.c_str())
    {
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Not copied: the name must outlive this object, as a literal does.
    const char* m_name;
    std::optional<std::string> m_old;
};

}
