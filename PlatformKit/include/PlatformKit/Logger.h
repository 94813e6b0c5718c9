#pragma once

#include <PlatformKit/ApplicationID.h>

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ostrel {

enum class LogLevel { debug, info, error, fault };

// The application's log categories; each writes under its name ("app", "open", "save",
// "quicklook").
enum class LogCategory { app, open, save, quicklook };

std::string_view logLevelName(LogLevel level);
std::string_view logCategoryName(LogCategory category);

// One value for a placeholder of a log message.
class LogArgument {
public:
    using Value = std::variant<std::string, std::int64_t, std::uint64_t, double>;

    LogArgument(const char* text)
        : m_value(std::string(text ? text : "(null)"))
    {
    }
    LogArgument(std::string_view text)
        : m_value(std::string(text))
    {
    }
    LogArgument(const std::string& text)
        : m_value(text)
    {
    }
    LogArgument(const std::filesystem::path& path)
        : m_value(path.string())
    {
    }
    template<std::signed_integral T>
    LogArgument(T number)
        : m_value(static_cast<std::int64_t>(number))
    {
    }
    template<std::unsigned_integral T>
    requires(!std::same_as<T, bool>) LogArgument(T number)
        : m_value(static_cast<std::uint64_t>(number))
    {
    }
    LogArgument(bool flag)
        : m_value(static_cast<std::int64_t>(flag))
    {
    }
    LogArgument(double number)
        : m_value(number)
    {
    }

    const Value& value() const { return m_value; }

private:
    Value m_value;
};

struct LogEntry {
    LogLevel level;
    LogCategory category;
    // The formatted message, with private values already replaced by "<private>".
    std::string message;
};

// Writes the application's log under the subsystem kApplicationID and one category.
// Messages are printf-like formats with privacy markers, filled in order from the arguments:
//   %{public}s  a string, written as it is      %{private}s  written as "<private>"
//   %s, %@      strings are private by default   %d, %i, %u, %x, %f, %g, %e  numbers (public by
//   default; %{private}d hides one)             %%  a percent sign
// Width, precision and length modifiers (%ld, %.2f, %lld) are accepted. A placeholder without
// an argument is written as "<missing>"; extra arguments are ignored. Lines go to the
// journal when stderr is connected to it and to stderr otherwise; debug and info lines are
// only written when G_MESSAGES_DEBUG is "all" or names the subsystem. While LogCaptures are
// active, every line goes to them instead. Logging never throws and is safe from any thread.
class Logger {
public:
    explicit Logger(LogCategory category)
        : m_category(category)
    {
    }

    LogCategory category() const { return m_category; }

    template<typename... Arguments>
    void debug(std::string_view format, const Arguments&... arguments) const
    {
        write(LogLevel::debug, format, { LogArgument(arguments)... });
    }
    template<typename... Arguments>
    void info(std::string_view format, const Arguments&... arguments) const
    {
        write(LogLevel::info, format, { LogArgument(arguments)... });
    }
    template<typename... Arguments>
    void error(std::string_view format, const Arguments&... arguments) const
    {
        write(LogLevel::error, format, { LogArgument(arguments)... });
    }
    template<typename... Arguments>
    void fault(std::string_view format, const Arguments&... arguments) const
    {
        write(LogLevel::fault, format, { LogArgument(arguments)... });
    }

    void write(LogLevel level, std::string_view format, std::initializer_list<LogArgument> arguments) const noexcept;

    // The message a format and arguments produce, as written to the log.
    static std::string format(std::string_view format, std::span<const LogArgument> arguments);

private:
    LogCategory m_category;
};

// Collects every line logged, from any thread, while it exists; tests use it to check what
// was logged. Several captures may be active at once; each gets every line. While any
// capture exists, lines are not also written to stderr or the journal.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> entries() const;
    std::vector<std::string> messages() const;
    // Whether any captured message contains `text`.
    bool contains(std::string_view text) const;
    void clear();

private:
    friend class Logger;
    void append(const LogEntry& entry);

    mutable std::mutex m_mutex;
    std::vector<LogEntry> m_entries;
};

}
