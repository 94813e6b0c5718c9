#pragma once

#include <ProjectKit/MissingSearch.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ostrel {

// The texts of the progress row that a running missing-file search shows, and of a match row.
struct SearchProgressText {
    // "Searching…" for the empty name, else "Searching “name”…".
    static std::string heading(std::string_view name);
    // "1,200 files checked, 3 of 5 missing files matched", or with no targets
    // "12 files checked, 1 possible match"; numbers grouped for the current locale.
    static std::string counts(const SearchProgress& progress);
    // The directory being read, "~" for the home folder.
    static std::string current(const SearchProgress& progress, std::string_view home);
    // The waiting line, once a directory has taken more than 2 seconds to open; else none.
    static std::optional<std::string> waiting(const SearchProgress& progress,
        std::chrono::steady_clock::time_point now);
    // "Modified " and the date (abbreviated date, short time) when the match has one.
    static std::optional<std::string> modified(const SearchMatch& match);
    // An integer with the locale's grouping separators.
    static std::string formatted(std::int64_t number);
};

}
