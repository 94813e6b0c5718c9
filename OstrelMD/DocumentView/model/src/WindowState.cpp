/*
 * Converts a window's mode and sidebar state to and from text, and replaces a mode the document
 * doesn't offer. Reading goes through the same functions as writing, so each spelling is kept in
 * one place.
 */
#include <DocumentView/WindowState.h>

#include <algorithm>

namespace ostrel {

// Gives read even when `available` is empty or lacks it.
WindowState::Mode WindowState::resolved(Mode mode, const std::vector<Mode>& available)
{
    // Read, never Edit: a GitHub document offers Read alone, and an editor on a web address
    // could never open.
    return std::ranges::find(available, mode) != available.end() ? mode : Mode::read;
}

std::string_view WindowState::rawValue(Mode mode)
{
    switch (mode) {
    case Mode::read:
        return "read";
    case Mode::edit:
        return "edit";
    case Mode::split:
        return "split";
    }
    return "read";
}

std::string_view WindowState::rawValue(Sidebar sidebar)
{
    return sidebar == Sidebar::shown ? "shown" : "hidden";
}

std::optional<WindowState::Mode> WindowState::modeFromRawValue(std::string_view text)
{
    // A new mode must be added to this list too, or its text can't be read back. The match is
    // exact: "Read" gives nothing.
    for (auto mode : { Mode::read, Mode::edit, Mode::split }) {
        if (rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

std::optional<WindowState::Sidebar> WindowState::sidebarFromRawValue(std::string_view text)
{
    for (auto sidebar : { Sidebar::shown, Sidebar::hidden }) {
        if (rawValue(sidebar) == text)
            return sidebar;
    }
    return std::nullopt;
}

}
