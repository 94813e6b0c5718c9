#pragma once

#include <Shell/ReaderSceneState.h>

#include <PlatformKit/Uuid.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class Settings;

// The reader windows to bring back at the next start, kept in the settings: which windows were
// open, in the order they were opened, each with its selection and its own values under the
// keys of ReaderSceneState. A window the user closes is forgotten; windows that go with the
// application stay. Values that cannot be read back fall to their defaults. Main thread only.
class WindowRestoration {
public:
    struct Record {
        // Names the window's entry; stays the same for the window's whole life.
        Uuid window;
        std::optional<Uuid> selection;
        ReaderSceneState scene;

        friend bool operator==(const Record&, const Record&) = default;
    };

    // The list of restorable windows.
    static constexpr std::string_view windowsKey = "windows.restorable";
    // At most this many windows come back; the oldest are dropped first.
    static constexpr std::size_t maximumWindows = 32;

    // `settings` must outlive this object.
    explicit WindowRestoration(Settings& settings);

    // The windows to restore, oldest first; ids that are no UUID are skipped.
    std::vector<Record> records() const;
    // Adds the window (last) when it is not listed, and stores its values.
    void save(const Record& record);
    // The window was closed by the user: it is not restored.
    void forget(const Uuid& window);

private:
    std::vector<std::string> windowIDs() const;
    std::string key(const Uuid& window, std::string_view name) const;
    void removeValues(const Uuid& window);

    Settings& m_settings;
};

}
