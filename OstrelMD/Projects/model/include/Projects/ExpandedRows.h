#pragma once

#include <PlatformKit/Uuid.h>

#include <set>
#include <string>
#include <string_view>

namespace ostrel {

class Settings;

// The expanded rows of a sidebar tree, kept in one string setting: upper-case UUID texts,
// sorted, joined with "," ("library.expanded", "library.folders.expanded"). Pieces that are no
// UUID are ignored when read and dropped at the next write. Main thread only.
class ExpandedRows {
public:
    ExpandedRows(Settings& settings, std::string key)
        : m_settings(settings)
        , m_key(std::move(key))
    {
    }

    static constexpr std::string_view projectsKey = "library.expanded";
    static constexpr std::string_view foldersKey = "library.folders.expanded";

    bool isExpanded(const Uuid& id) const;
    // Writes the setting every time, also when nothing changes.
    void setExpanded(const Uuid& id, bool expanded);
    std::set<Uuid> ids() const;
    const std::string& key() const { return m_key; }

    // The stored form of a set of ids.
    static std::string encode(const std::set<Uuid>& ids);

private:
    Settings& m_settings;
    std::string m_key;
};

}
