/*
 * Formats log messages from printf-like text and typed arguments, hides private values, and
 * delivers the result to captures, the systemd journal or stderr. Logger::write formats first,
 * then hands the entry to each registered LogCapture; while one exists, nothing goes to the
 * system. Otherwise debug and info messages need G_MESSAGES_DEBUG to name this application or
 * "all", while errors and faults skip that test. The list of captures is shared by the process
 * under one mutex, and each capture guards its entries with its own, taken after the first.
 */
#include <PlatformKit/Logger.h>

#include <PlatformKit/FileDisplayText.h>

#include <glib.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace ostrel {

namespace {

constexpr std::string_view kPrivate = "<private>";
constexpr std::string_view kMissing = "<missing>";

// Guards captures(). Both are function statics, built on first use, so logging from another file's
// static initialiser finds them ready.
std::mutex& captureMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::vector<LogCapture*>& captures()
{
    static std::vector<LogCapture*> list;
    return list;
}

bool debugOutputEnabled()
{
    const char* domains = std::getenv("G_MESSAGES_DEBUG");
    if (!domains || !*domains)
        return false;
    std::string_view list(domains);
    while (!list.empty()) {
        // Splits at spaces and commas. Two separators in a row give an empty item that matches
        // nothing: "foo, all" is read as "foo", "" and "all".
        auto end = list.find_first_of(" ,");
        auto item = list.substr(0, end);
        if (item == "all" || item == kApplicationID)
            return true;
        if (end == std::string_view::npos)
            break;
        list.remove_prefix(end + 1);
    }
    return false;
}

// Formats one number with the placeholder's own flags, width and precision.
std::string formatNumber(const LogArgument::Value& value, const std::string& modifiers, char conversion)
{
    char buffer[128];
    // The modifiers sit between the percent sign and the conversion: ".2" with 'f' becomes "%.2f",
    // and 3.14159 prints as 3.14.
    std::string spec = "%" + modifiers;
    switch (conversion) {
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'e':
    case 'E': {
        double number = std::visit(
            [](const auto& v) -> double {
                // std::visit needs the lambda to compile for strings too. formatArgument returns
                // strings before it gets here, so this branch mainly satisfies the compiler.
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    return 0;
                else
                    return static_cast<double>(v);
            },
            value);
        spec += conversion;
        // snprintf stops at 127 characters plus the terminator, so a very large width shortens the
        // text instead of overrunning the buffer.
        std::snprintf(buffer, sizeof buffer, spec.c_str(), number);
        return buffer;
    }
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        std::uint64_t number = std::visit(
            [](const auto& v) -> std::uint64_t {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    return 0;
                else
                    return static_cast<std::uint64_t>(v);
            },
            value);
        // The number was widened to 64 bits, so the specifier must say "ll". A negative integer
        // has wrapped by now: -1 with 'x' prints sixteen f digits.
        spec += std::string("ll") + conversion;
        std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(number));
        return buffer;
    }
    case 'c': {
        std::int64_t number = std::visit(
            [](const auto& v) -> std::int64_t {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    return 0;
                else
                    return static_cast<std::int64_t>(v);
            },
            value);
        return std::string(1, static_cast<char>(number));
    }
    // Serves 'd' and 'i', and 'p' as well. Unsigned values take their own path because those above
    // the int64 maximum would print as negative. A double loses its fraction: 2.9 prints as 2.
    default: {
        if (auto* unsignedNumber = std::get_if<std::uint64_t>(&value)) {
            spec += "llu";
            std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<unsigned long long>(*unsignedNumber));
            return buffer;
        }
        std::int64_t number = std::visit(
            [](const auto& v) -> std::int64_t {
                if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
                    return 0;
                else
                    return static_cast<std::int64_t>(v);
            },
            value);
        spec += "lld";
        std::snprintf(buffer, sizeof buffer, spec.c_str(), static_cast<long long>(number));
        return buffer;
    }
    }
}

// The argument's own type outranks the conversion, so a mismatch between the two changes the look
// of the text but never misreads memory as printf would.
std::string formatArgument(const LogArgument::Value& value, const std::string& modifiers, char conversion)
{
    bool wantsText = conversion == 's' || conversion == '@';
    if (auto* text = std::get_if<std::string>(&value))
        // A string for a number placeholder is written as the string: nothing is lost.
        return *text;
    // A number under 's' or '@' is printed in its natural form, without width or precision.
    // Doubles use 'g', which keeps six significant digits: 1234567.0 becomes 1.23457e+06.
    if (wantsText) {
        if (auto* number = std::get_if<double>(&value))
            return formatNumber(*number, "", 'g');
        return formatNumber(value, "", 'd');
    }
    return formatNumber(value, modifiers, conversion);
}

bool isConversion(char c)
{
    return std::strchr("s@diuxXofFgGeEcp", c) != nullptr;
}

// The privacy marker's first word: "{public}", "{private}", "{public, uppercase}".
enum class Privacy { unspecified, publicValue, privateValue };

// Looks at the text before the first comma, trimmed of spaces. The match is case-sensitive, and an
// unknown word counts as unspecified, which leaves the decision to the type and conversion in
// Logger::format.
Privacy parsePrivacy(std::string_view marker)
{
    auto first = marker.substr(0, marker.find(','));
    while (!first.empty() && first.back() == ' ')
        first.remove_suffix(1);
    while (!first.empty() && first.front() == ' ')
        first.remove_prefix(1);
    if (first == "public")
        return Privacy::publicValue;
    if (first == "private" || first == "sensitive")
        return Privacy::privateValue;
    return Privacy::unspecified;
}

// Syslog severities, where a smaller number is more severe.
int syslogPriority(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return 7;
    case LogLevel::info:
        return 6;
    case LogLevel::error:
        return 3;
    case LogLevel::fault:
        return 2;
    }
    return 6;
}

void writeToSystem(LogLevel level, LogCategory category, const std::string& message)
{
    // Decided once, at the first message written; redirecting stderr later does not change the
    // route.
    static const bool toJournal = g_log_writer_is_journald(fileno(stderr));
    if (toJournal) {
        std::string priority = std::to_string(syslogPriority(level));
        std::string categoryName(logCategoryName(category));
        std::string domain(kApplicationID);
        // A length of -1 marks a terminated string. The fields point into the locals above, which
        // must outlive the journal call.
        const GLogField fields[] = {
            { "MESSAGE", message.c_str(), -1 },
            { "PRIORITY", priority.c_str(), -1 },
            { "GLIB_DOMAIN", domain.c_str(), -1 },
            { "OSTREL_CATEGORY", categoryName.c_str(), -1 },
        };
        // The level travels in PRIORITY, so the GLib level is the same for each message. If the
        // journal does not take the entry, it falls through to stderr.
        if (g_log_writer_journald(G_LOG_LEVEL_MESSAGE, fields, G_N_ELEMENTS(fields), nullptr) == G_LOG_WRITER_HANDLED)
            return;
    }
    std::string line = "[" + std::string(kApplicationID) + ":" + std::string(logCategoryName(category)) + "] "
        + std::string(logLevelName(level)) + ": " + message + "\n";
    // One write per line keeps lines from different threads whole.
    std::size_t offset = 0;
    // Continues after a partial write. A result of 0 or -1 ends the loop, so a closed stderr
    // cannot make it spin.
    while (offset < line.size()) {
        ssize_t written = ::write(STDERR_FILENO, line.data() + offset, line.size() - offset);
        if (written <= 0)
            break;
        offset += static_cast<std::size_t>(written);
    }
}

}

std::string_view logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::debug:
        return "debug";
    case LogLevel::info:
        return "info";
    case LogLevel::error:
        return "error";
    case LogLevel::fault:
        return "fault";
    }
    return "info";
}

std::string_view logCategoryName(LogCategory category)
{
    switch (category) {
    case LogCategory::app:
        return "app";
    case LogCategory::open:
        return "open";
    case LogCategory::save:
        return "save";
    case LogCategory::quicklook:
        return "quicklook";
    }
    return "app";
}

// Walks the format once, taking one argument per recognised placeholder in order. "%{public}s took
// %.1f ms" with "load" and 12.5 gives "load took 12.5 ms"; without the marker the name would read
// "<private>". Surplus arguments are ignored.
std::string Logger::format(std::string_view format, std::span<const LogArgument> arguments)
{
    std::string result;
    result.reserve(format.size() + 32);
    std::size_t next = 0;
    std::size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            result.push_back(c);
            ++i;
            continue;
        }
        // A literal percent sign must be doubled. In "50% done" the space is a flag and 'd' a
        // conversion, so with no arguments the result is "50<missing>one".
        if (i + 1 < format.size() && format[i + 1] == '%') {
            result.push_back('%');
            i += 2;
            continue;
        }
        std::size_t j = i + 1;
        Privacy privacy = Privacy::unspecified;
        if (j < format.size() && format[j] == '{') {
            auto close = format.find('}', j);
            if (close == std::string_view::npos)
                break;
            privacy = parsePrivacy(format.substr(j + 1, close - j - 1));
            j = close + 1;
        }
        std::string modifiers;
        // '*' is not accepted, so a width or precision cannot be taken from the arguments.
        while (j < format.size() && std::strchr("-+ #0123456789.", format[j])) {
            modifiers.push_back(format[j]);
            ++j;
        }
        // Length modifiers carry no meaning here: every argument knows its own type.
        while (j < format.size() && std::strchr("hlqjzt", format[j]))
            ++j;
        if (j >= format.size() || !isConversion(format[j])) {
            // Not a placeholder we know: keep the text as it was written.
            result.append(format.substr(i, j - i));
            i = j;
            continue;
        }
        char conversion = format[j];
        i = j + 1;
        if (next >= arguments.size()) {
            result.append(kMissing);
            continue;
        }
        // The argument is consumed even when it turns out private, so later placeholders stay in
        // step.
        const auto& value = arguments[next++].value();
        bool isString = std::holds_alternative<std::string>(value);
        // Without a marker, text is private and numbers are public. A string passed to %d is
        // hidden too, because the test looks at the value as well as the conversion.
        bool isPrivate = privacy == Privacy::privateValue
            || (privacy == Privacy::unspecified && (conversion == 's' || conversion == '@' || isString));
        if (isPrivate)
            result.append(kPrivate);
        else
            result.append(formatArgument(value, modifiers.size() < 16 ? modifiers : std::string(), conversion));
    }
    return result;
}

void Logger::write(LogLevel level, std::string_view format, std::initializer_list<LogArgument> arguments) const noexcept
{
    try {
        // Paths in a message are bytes; the journal and a terminal take text.
        std::string message = fileDisplayText(Logger::format(format, std::span(arguments.begin(), arguments.size())));
        {
            // Held while appending, so a LogCapture on another thread cannot finish its destructor
            // while it is still being used here.
            std::lock_guard lock(captureMutex());
            for (auto* capture : captures())
                capture->append({ level, m_category, message });
            // A test that captures the log checks it itself; echoing it would bury the test's
            // own output.
            if (!captures().empty())
                return;
        }
        if (level == LogLevel::debug || level == LogLevel::info) {
            // The environment is read once per process; changing G_MESSAGES_DEBUG later has no
            // effect.
            static const bool enabled = debugOutputEnabled();
            if (!enabled)
                return;
        }
        // Shared by the Logger objects of the process, so a line that needs several write calls is
        // not interleaved with another.
        static std::mutex writeMutex;
        std::lock_guard lock(writeMutex);
        writeToSystem(level, m_category, message);
    } catch (...) {
        // Logging must never take down its caller (out of memory while formatting).
    }
}

LogCapture::LogCapture()
{
    std::lock_guard lock(captureMutex());
    // The list holds the bare address, so the capture must stay in place until its destructor
    // takes it out.
    captures().push_back(this);
}

LogCapture::~LogCapture()
{
    std::lock_guard lock(captureMutex());
    auto& list = captures();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void LogCapture::append(const LogEntry& entry)
{
    std::lock_guard lock(m_mutex);
    m_entries.push_back(entry);
}

std::vector<LogEntry> LogCapture::entries() const
{
    std::lock_guard lock(m_mutex);
    // Returns a copy made under the lock, so the caller can walk it while other threads go on
    // logging.
    return m_entries;
}

std::vector<std::string> LogCapture::messages() const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> result;
    result.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        result.push_back(entry.message);
    return result;
}

bool LogCapture::contains(std::string_view text) const
{
    std::lock_guard lock(m_mutex);
    // Searches each message on its own; text spanning two entries is not found. Empty text matches
    // as soon as there is one entry.
    return std::any_of(m_entries.begin(), m_entries.end(),
        [&](const LogEntry& entry) { return entry.message.find(text) != std::string::npos; });
}

void LogCapture::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

}
