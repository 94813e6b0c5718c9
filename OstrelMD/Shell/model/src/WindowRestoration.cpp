/*
 * Stores reader windows' state in Settings and reads it back. A list under windowsKey holds the
 * window IDs, and each window's selection, sidebar, outline and mode lie under keys of their own
 * made by key(). save() adds to the list and trims it, records() turns it back into records, and
 * forget() removes a window from both places.
 */
#include <Shell/WindowRestoration.h>

#include <PlatformKit/Settings.h>

#include <algorithm>

namespace ostrel {

namespace {

constexpr std::string_view selectionName = "selection";

}

WindowRestoration::WindowRestoration(Settings& settings)
    : m_settings(settings)
{
}

std::vector<std::string> WindowRestoration::windowIDs() const
{
    return m_settings.stringListValue(windowsKey, {});
}

std::string WindowRestoration::key(const Uuid& window, std::string_view name) const
{
    return "windows." + window.toString() + "." + std::string(name);
}

std::vector<WindowRestoration::Record> WindowRestoration::records() const
{
    std::vector<Record> records;
    for (const auto& text : windowIDs()) {
        auto window = Uuid::fromString(text);
        // An entry that is no valid ID is skipped, and the others are still restored.
        if (!window)
            continue;
        Record record;
        record.window = *window;
        record.selection = Uuid::fromString(m_settings.stringValue(key(*window, selectionName), ""));
        // A missing or unknown raw value falls back to a default: sidebar shown here, read mode
        // below. The outline defaults to shown.
        record.scene.sidebar = sidebarFromRawValue(m_settings.stringValue(key(*window, ReaderSceneState::sidebarKey), ""))
                                   .value_or(ReaderSceneState::Sidebar::shown);
        record.scene.outlineShown = m_settings.boolValue(key(*window, ReaderSceneState::outlineKey), true);
        record.scene.mode = modeFromRawValue(m_settings.stringValue(key(*window, ReaderSceneState::modeKey), ""))
                                .value_or(WindowState::Mode::read);
        records.push_back(record);
    }
    return records;
}

void WindowRestoration::save(const Record& record)
{
    auto ids = windowIDs();
    auto id = record.window.toString();
    // A window already listed keeps its place, so saving it again does not protect it from
    // trimming: the order is that of first saving.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
        ids.push_back(id);
        // Drops from the front until the list fits, which also shortens a stored list that was far
        // too long. The dropped window's values go too, since without its ID nothing would lead to
        // them again.
        while (ids.size() > maximumWindows) {
            if (auto dropped = Uuid::fromString(ids.front()))
                removeValues(*dropped);
            ids.erase(ids.begin());
        }
        m_settings.setStringList(windowsKey, ids);
    }
    m_settings.setString(key(record.window, selectionName), record.selection ? record.selection->toString() : "");
    m_settings.setString(key(record.window, ReaderSceneState::sidebarKey), rawValue(record.scene.sidebar));
    m_settings.setBool(key(record.window, ReaderSceneState::outlineKey), record.scene.outlineShown);
    m_settings.setString(key(record.window, ReaderSceneState::modeKey), WindowState::rawValue(record.scene.mode));
}

void WindowRestoration::forget(const Uuid& window)
{
    auto ids = windowIDs();
    auto id = window.toString();
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    m_settings.setStringList(windowsKey, ids);
    removeValues(window);
}

// Has to name the same keys that save() writes; a value added there but not here would stay in the
// settings after its window is forgotten.
void WindowRestoration::removeValues(const Uuid& window)
{
    m_settings.remove(key(window, selectionName));
    m_settings.remove(key(window, ReaderSceneState::sidebarKey));
    m_settings.remove(key(window, ReaderSceneState::outlineKey));
    m_settings.remove(key(window, ReaderSceneState::modeKey));
}

}
