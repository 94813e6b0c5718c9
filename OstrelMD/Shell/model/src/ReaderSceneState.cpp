/*
 * Converts the sidebar state and the window mode to and from the words they are stored as. Unknown
 * words give no value, leaving the fallback to the caller.
 */
#include <Shell/ReaderSceneState.h>

namespace ostrel {

std::string_view rawValue(ReaderSceneState::Sidebar sidebar)
{
    return sidebar == ReaderSceneState::Sidebar::hidden ? "hidden" : "shown";
}

std::optional<ReaderSceneState::Sidebar> sidebarFromRawValue(std::string_view text)
{
    if (text == "shown")
        return ReaderSceneState::Sidebar::shown;
    if (text == "hidden")
        return ReaderSceneState::Sidebar::hidden;
    return std::nullopt;
}

std::optional<WindowState::Mode> modeFromRawValue(std::string_view text)
{
    // Compares against WindowState::rawValue, so the mode words are spelled in one place.
    for (auto mode : { WindowState::Mode::read, WindowState::Mode::edit, WindowState::Mode::split }) {
        if (WindowState::rawValue(mode) == text)
            return mode;
    }
    return std::nullopt;
}

}
