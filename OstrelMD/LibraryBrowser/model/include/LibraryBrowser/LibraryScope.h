#pragma once

#include <PlatformKit/Uuid.h>

#include <compare>
#include <cstddef>
#include <functional>
#include <string>

namespace ostrel {

// What the library's middle list shows: Home, a project, a group or watched folder of a project,
// a folder chosen in the Folders tab, or a label.
struct LibraryScope {
    enum class Kind { home, project, group, watchedFolder, folder, label };

    Kind kind = Kind::home;
    // The project, group, watched-folder node or label; unused for home and folder.
    Uuid id;
    // The project holding a group or watched folder; unused otherwise.
    Uuid project;
    // The absolute folder path of a folder scope; empty otherwise.
    std::string path;

    static LibraryScope home() { return {}; }
    static LibraryScope forProject(const Uuid& project) { return { Kind::project, project, {}, {} }; }
    static LibraryScope group(const Uuid& group, const Uuid& project) { return { Kind::group, group, project, {} }; }
    static LibraryScope watchedFolder(const Uuid& node, const Uuid& project) { return { Kind::watchedFolder, node, project, {} }; }
    static LibraryScope folder(std::string path) { return { Kind::folder, {}, {}, std::move(path) }; }
    static LibraryScope label(const Uuid& label) { return { Kind::label, label, {}, {} }; }

    // The fixed sidebar selection of the Home row, 00000000-0000-4000-8000-00000000F00D.
    static const Uuid& homeID();

    friend auto operator<=>(const LibraryScope&, const LibraryScope&) = default;
};

}

template<>
struct std::hash<ostrel::LibraryScope> {
    std::size_t operator()(const ostrel::LibraryScope& scope) const noexcept
    {
        std::size_t value = static_cast<std::size_t>(scope.kind);
        auto combine = [&](std::size_t next) { value ^= next + 0x9e3779b97f4a7c15ULL + (value << 6) + (value >> 2); };
        combine(std::hash<ostrel::Uuid>()(scope.id));
        combine(std::hash<ostrel::Uuid>()(scope.project));
        combine(std::hash<std::string>()(scope.path));
        return value;
    }
};
