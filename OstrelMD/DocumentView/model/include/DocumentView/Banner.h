#pragma once

#include <cstdint>
#include <string>

namespace ostrel {

// The one-line message strip over a loaded document. At most one per window, kept in the
// window's ReaderSession.
struct Banner {
    enum class Kind { updated, moved, conflict, changedOnDisk, localImages, inTrash, cachedCopy };

    Kind kind = Kind::updated;
    // Marked sections, for `updated`.
    int sections = 0;
    // The file's new absolute path, for `moved`.
    std::string path;

    static Banner updated(int sections) { return { Kind::updated, sections, {} }; }
    static Banner moved(std::string path) { return { Kind::moved, 0, std::move(path) }; }
    static Banner conflict() { return { Kind::conflict, 0, {} }; }
    static Banner changedOnDisk() { return { Kind::changedOnDisk, 0, {} }; }
    static Banner localImages() { return { Kind::localImages, 0, {} }; }
    static Banner inTrash() { return { Kind::inTrash, 0, {} }; }
    static Banner cachedCopy() { return { Kind::cachedCopy, 0, {} }; }

    // Strongest first: conflict 3; changedOnDisk and inTrash 2; updated 1; the rest 0.
    int strength() const;
    // Whether this banner may be set while `current` is up: a weaker kind never replaces a
    // stronger one, and `conflict` is always set.
    bool mayReplace(const Banner* current) const;

    // The message, shown verbatim. `home` is written as "~" at the start of a moved path.
    std::string text(const std::string& home) const;
    std::string text() const;
    // The symbol's name as the toolkit's icon theme knows it.
    std::string iconName() const;

    friend bool operator==(const Banner&, const Banner&) = default;
};

}
