/*
 * Keeps typed settings in an in-memory GLib key file and saves them to disk after a delay. Getters
 * read the key file directly and fall back to the caller's default. Setters note the stored text,
 * write the new value and pass the old text to one common step, which stops if nothing changed and
 * otherwise schedules a write and calls the listeners. Saving goes through flush(), whether from
 * the timer, the destructor or a direct call. No lock is taken here, so callers must keep calls
 * from overlapping.
 */
#include <PlatformKit/Settings.h>

#include "AtomicWriteHooks.h"

#include <PlatformKit/FileError.h>
#include <PlatformKit/Logger.h>
#include <PlatformKit/XdgPaths.h>

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace ostrel {

namespace {

constexpr const char* kGroup = "Settings";
constexpr std::size_t kMaximumFileSize = 1024 * 1024;
// A stream of changes postpones the write by at most this many write delays.
constexpr int kMaximumPostponement = 10;

struct GCharDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GCharPtr = std::unique_ptr<gchar, GCharDeleter>;

struct GStrvDeleter {
    void operator()(gchar** list) const { g_strfreev(list); }
};

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

// Throws std::invalid_argument unless the key has 1 to 256 characters from the accepted set. That
// keeps "=", "[" and line breaks, which have a meaning in the key file format, out of key names.
std::string checkedKey(std::string_view key)
{
    bool valid = !key.empty() && key.size() <= 256 && std::all_of(key.begin(), key.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
    if (!valid)
        throw std::invalid_argument("Settings: not a settings key: " + std::string(key));
    return std::string(key);
}

// The text goes to GLib as a C string, so it is cut at the first NUL, and invalid UTF-8 is
// replaced. "ab", NUL, "cd" is stored as "ab".
std::string validText(std::string_view text)
{
    std::string_view upToNul = text.substr(0, text.find('\0'));
    GCharPtr valid(g_utf8_make_valid(upToNul.data(), static_cast<gssize>(upToNul.size())));
    return valid.get();
}

// Reads at most the size cap from a regular file; empty when the file cannot be used.
std::optional<std::string> readSettingsFile(const std::filesystem::path& path)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer; the fstat check then
    // turns it away.
    int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || static_cast<std::size_t>(status.st_size) > kMaximumFileSize) {
        ::close(descriptor);
        return std::nullopt;
    }
    std::string contents;
    char buffer[16 * 1024];
    // The size is checked again while reading because the file may grow after fstat. The loop can
    // pass the cap by up to one buffer, and the test after it rejects such contents.
    while (contents.size() <= kMaximumFileSize) {
        ssize_t count = ::read(descriptor, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0) {
            ::close(descriptor);
            return std::nullopt;
        }
        if (count == 0)
            break;
        contents.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(descriptor);
    if (contents.size() > kMaximumFileSize)
        return std::nullopt;
    return contents;
}

}

// Held through a shared_ptr so subscriptions can point to it weakly and a running notification can
// keep it alive. An entry without a key hears about changes to all keys. IDs rise, so map order is
// the order of adding.
struct Settings::Listeners {
    struct Entry {
        std::optional<std::string> key;
        std::shared_ptr<const Listener> listener;
    };
    std::map<std::uint64_t, Entry> entries;
    std::uint64_t nextId = 1;
};

void Settings::KeyFileDeleter::operator()(GKeyFile* keyFile) const
{
    g_key_file_unref(keyFile);
}

Settings::Settings(Clock& clock, std::filesystem::path file, Duration writeDelay)
    : m_clock(clock)
    , m_file(std::move(file))
    , m_writeDelay(writeDelay)
    , m_keyFile(g_key_file_new())
    , m_listeners(std::make_shared<Listeners>())
{
    load();
}

// Saves a pending change instead of losing it. Failures are logged, because an exception leaving a
// destructor would end the program.
Settings::~Settings()
{
    m_writeTimer.cancel();
    if (!m_dirty)
        return;
    try {
        flush();
    } catch (const std::exception& error) {
        Logger(LogCategory::app).error("Settings could not be saved: %{public}s", error.what());
    }
}

std::filesystem::path Settings::defaultFile()
{
    return XdgPaths::configFolder() / "settings.ini";
}

// When the file cannot be used, the empty key file made by the constructor stays in place and the
// getters return their defaults.
void Settings::load()
{
    auto contents = readSettingsFile(m_file);
    if (!contents)
        return;
    GError* rawError = nullptr;
    // Comments are dropped: the file is ours and rewritten whole.
    if (!g_key_file_load_from_data(m_keyFile.get(), contents->data(), contents->size(), G_KEY_FILE_NONE, &rawError)) {
        std::unique_ptr<GError, GErrorDeleter> error(rawError);
        Logger(LogCategory::app).error("Settings file is unreadable, using defaults: %{public}s", error->message);
        m_keyFile.reset(g_key_file_new());
    }
}

// Gives the value as it is written in the file, escapes included, so that changed() can compare
// the text before and after a write.
std::optional<std::string> Settings::rawValue(std::string_view key) const
{
    std::string name = checkedKey(key);
    GCharPtr value(g_key_file_get_value(m_keyFile.get(), kGroup, name.c_str(), nullptr));
    if (!value)
        return std::nullopt;
    return std::string(value.get());
}

bool Settings::contains(std::string_view key) const
{
    return rawValue(key).has_value();
}

bool Settings::boolValue(std::string_view key, bool defaultValue) const
{
    std::string name = checkedKey(key);
    GError* error = nullptr;
    gboolean value = g_key_file_get_boolean(m_keyFile.get(), kGroup, name.c_str(), &error);
    // A missing key and a text that is no boolean both set the error, so both give the default.
    if (error) {
        g_error_free(error);
        return defaultValue;
    }
    return value;
}

std::int64_t Settings::intValue(std::string_view key, std::int64_t defaultValue) const
{
    // GLib's own reader clamps out-of-range numbers; a value that is no whole int64 is the default.
    auto raw = rawValue(key);
    if (!raw)
        return defaultValue;
    std::string_view text = *raw;
    // The parser must consume the whole text, so trailing spaces go first: "42 " gives 42, while
    // "42x" stops at the x and gives the default.
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return defaultValue;
    return value;
}

double Settings::doubleValue(std::string_view key, double defaultValue) const
{
    std::string name = checkedKey(key);
    GError* error = nullptr;
    gdouble value = g_key_file_get_double(m_keyFile.get(), kGroup, name.c_str(), &error);
    if (error) {
        g_error_free(error);
        return defaultValue;
    }
    return value;
}

std::string Settings::stringValue(std::string_view key, std::string_view defaultValue) const
{
    std::string name = checkedKey(key);
    GCharPtr value(g_key_file_get_string(m_keyFile.get(), kGroup, name.c_str(), nullptr));
    if (!value)
        return std::string(defaultValue);
    return value.get();
}

std::vector<std::string> Settings::stringListValue(std::string_view key, const std::vector<std::string>& defaultValue) const
{
    std::string name = checkedKey(key);
    // Settles the missing key here, so that an error further down concerns a key that is present.
    if (!g_key_file_has_key(m_keyFile.get(), kGroup, name.c_str(), nullptr))
        return defaultValue;
    gsize length = 0;
    GError* error = nullptr;
    std::unique_ptr<gchar*, GStrvDeleter> list(
        g_key_file_get_string_list(m_keyFile.get(), kGroup, name.c_str(), &length, &error));
    if (error) {
        g_error_free(error);
        // GLib reports an empty list as missing; the key is there, so it is an empty list.
        auto raw = rawValue(key);
        return raw && raw->empty() ? std::vector<std::string>() : defaultValue;
    }
    std::vector<std::string> result;
    for (gsize i = 0; i < length; ++i)
        result.emplace_back(list.get()[i]);
    return result;
}

void Settings::setBool(std::string_view key, bool value)
{
    // Must come before the write: it saves the old text for the comparison, and it throws on an
    // invalid key while the store is still untouched. The other setters follow the same order.
    auto before = rawValue(key);
    g_key_file_set_boolean(m_keyFile.get(), kGroup, std::string(key).c_str(), value);
    changed(key, before);
}

void Settings::setInt(std::string_view key, std::int64_t value)
{
    auto before = rawValue(key);
    g_key_file_set_int64(m_keyFile.get(), kGroup, std::string(key).c_str(), value);
    changed(key, before);
}

void Settings::setDouble(std::string_view key, double value)
{
    auto before = rawValue(key);
    g_key_file_set_double(m_keyFile.get(), kGroup, std::string(key).c_str(), value);
    changed(key, before);
}

void Settings::setString(std::string_view key, std::string_view value)
{
    auto before = rawValue(key);
    g_key_file_set_string(m_keyFile.get(), kGroup, std::string(key).c_str(), validText(value).c_str());
    changed(key, before);
}

void Settings::setStringList(std::string_view key, const std::vector<std::string>& value)
{
    auto before = rawValue(key);
    std::vector<std::string> texts;
    texts.reserve(value.size());
    for (const auto& item : value)
        texts.push_back(validText(item));
    // These pointers borrow from the strings in texts, so that vector must be complete before they
    // are taken and must outlive the call. The closing null is not counted in the length passed.
    std::vector<const gchar*> pointers;
    for (const auto& text : texts)
        pointers.push_back(text.c_str());
    pointers.push_back(nullptr);
    g_key_file_set_string_list(m_keyFile.get(), kGroup, std::string(key).c_str(), pointers.data(), texts.size());
    changed(key, before);
}

void Settings::remove(std::string_view key)
{
    auto before = rawValue(key);
    if (!before)
        return;
    g_key_file_remove_key(m_keyFile.get(), kGroup, std::string(key).c_str(), nullptr);
    changed(key, before);
}

void Settings::changed(std::string_view key, const std::optional<std::string>& before)
{
    // Compares stored text, not meaning. Setting true over "true" does nothing, but setting true
    // over "1" rewrites it as "true" and counts as a change, as does a first set to the default
    // value.
    if (rawValue(key) == before)
        return;
    m_dirty = true;
    scheduleWrite();

    // Listeners may add and cancel listeners while they run: call a snapshot, skipping any
    // that were cancelled meanwhile.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<const Listener>>> snapshot;
    // Each snapshot item shares ownership of its listener, so a listener that cancels itself is
    // not destroyed while it runs.
    for (const auto& [id, entry] : m_listeners->entries) {
        if (!entry.key || *entry.key == key)
            snapshot.emplace_back(id, entry.listener);
    }
    // A listener might destroy this object or the text behind the key, so the loop relies on its
    // own reference and copy.
    auto listeners = m_listeners;
    std::string changedKey(key);
    for (const auto& [id, listener] : snapshot) {
        if (listeners->entries.count(id))
            (*listener)(changedKey);
    }
}

void Settings::scheduleWrite()
{
    Instant now = m_clock.now();
    if (!m_dirtySince)
        m_dirtySince = now;
    // With a write delay of 2 s the limit is 20 s after the first unsaved change. A change at 19 s
    // gets min(2, 1) = 1 s, so steady changes cannot push the write past 20 s. After the limit the
    // difference is negative and is raised to zero.
    Instant latest = *m_dirtySince + m_writeDelay * kMaximumPostponement;
    Duration delay = std::min(m_writeDelay, latest - now);
    if (delay < Duration::zero())
        delay = Duration::zero();
    // The timer belongs to this object and is cancelled with it, so `this` stays valid.
    m_writeTimer = m_clock.schedule(delay, [this] { writeFromTimer(); });
}

void Settings::writeFromTimer()
{
    try {
        flush();
    } catch (const std::exception& error) {
        // Kept pending: the next change schedules another attempt, and destruction tries again.
        Logger(LogCategory::app).error("Settings could not be saved: %{public}s", error.what());
    }
}

void Settings::flush()
{
    m_writeTimer.cancel();
    if (!m_dirty)
        return;
    gsize length = 0;
    GCharPtr data(g_key_file_to_data(m_keyFile.get(), &length, nullptr));
    std::error_code error;
    // A bare file name has no parent to create, and a folder that already exists is not an error.
    if (m_file.has_parent_path())
        std::filesystem::create_directories(m_file.parent_path(), error);
    if (error)
        throw FileError::fromErrno(error.value(), FileOperation::write, m_file);
    writeFileAtomically(m_file, std::string_view(data.get(), length));
    // Cleared only once the write has returned. If it throws, the change stays pending and keeps
    // its first-change time, so later attempts still count from there.
    m_dirty = false;
    m_dirtySince.reset();
    removeStaleTemporaryFiles();
}

void Settings::removeStaleTemporaryFiles() const
{
    // A write cut short by a crash leaves its temporary file behind; the application runs
    // once per user, so any such file now is left over.
    std::string prefix = "." + m_file.filename().string() + ".";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_file.parent_path(), error)) {
        std::string name = entry.path().filename().string();
        // The name must be the prefix plus exactly six characters. For "settings.ini" the prefix
        // ".settings.ini." has 14, so only names of 20 match, and the settings file itself does
        // not.
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && entry.is_regular_file(error))
            std::filesystem::remove(entry.path(), error);
    }
}

Subscription Settings::observe(std::string_view key, Listener listener)
{
    return addListener(checkedKey(key), std::move(listener));
}

Subscription Settings::observeAll(Listener listener)
{
    return addListener({}, std::move(listener));
}

// An empty key stands for all keys. observe() cannot pass one by accident, since checkedKey()
// refuses it.
Subscription Settings::addListener(std::string key, Listener listener)
{
    std::uint64_t id = m_listeners->nextId++;
    Listeners::Entry entry;
    if (!key.empty())
        entry.key = std::move(key);
    entry.listener = std::make_shared<const Listener>(std::move(listener));
    m_listeners->entries.emplace(id, std::move(entry));
    // The subscription may outlive this object; it then has nothing to remove.
    return Subscription([weakListeners = std::weak_ptr<Listeners>(m_listeners), id] {
        if (auto listeners = weakListeners.lock())
            listeners->entries.erase(id);
    });
}

}
