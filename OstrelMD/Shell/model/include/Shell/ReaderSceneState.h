#pragma once

#include <DocumentView/WindowState.h>

#include <optional>
#include <string_view>

namespace ostrel {

// What a reader window keeps for itself across restarts: whether its sidebar column is shown,
// whether the outline is wanted, and the read, edit or split mode. A new window starts with the
// defaults below.
struct ReaderSceneState {
    enum class Sidebar { shown, hidden };

    static constexpr std::string_view sidebarKey = "ostrelmd.window.sidebar";
    static constexpr std::string_view outlineKey = "ostrelmd.window.outline";
    static constexpr std::string_view modeKey = "ostrelmd.window.mode";

    Sidebar sidebar = Sidebar::shown;
    bool outlineShown = true;
    WindowState::Mode mode = WindowState::Mode::read;

    friend bool operator==(const ReaderSceneState&, const ReaderSceneState&) = default;
};

// "shown", "hidden".
std::string_view rawValue(ReaderSceneState::Sidebar sidebar);
// Empty for any other text.
std::optional<ReaderSceneState::Sidebar> sidebarFromRawValue(std::string_view text);
// "read", "edit", "split"; empty for any other text.
std::optional<WindowState::Mode> modeFromRawValue(std::string_view text);

}
