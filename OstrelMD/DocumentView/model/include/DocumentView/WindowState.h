#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace ostrel {

struct WindowState {
    // What a window shows of its document: the reader, an editor, or both side by side.
    enum class Mode { read, edit, split };
    // Whether the window's sidebar column is shown.
    enum class Sidebar { shown, hidden };

    // The window's stored values: "ostrelmd.window.mode" (default read), "ostrelmd.window.sidebar"
    // (default shown) and "ostrelmd.window.outline" (default true).
    static constexpr std::string_view modeKey = "ostrelmd.window.mode";
    static constexpr std::string_view sidebarKey = "ostrelmd.window.sidebar";
    static constexpr std::string_view outlineKey = "ostrelmd.window.outline";

    // `mode` when `available` lists it, else `read` (which every list offers).
    static Mode resolved(Mode mode, const std::vector<Mode>& available);

    static std::string_view rawValue(Mode mode);
    static std::string_view rawValue(Sidebar sidebar);
    // Exact, case-sensitive; none for any other text.
    static std::optional<Mode> modeFromRawValue(std::string_view text);
    static std::optional<Sidebar> sidebarFromRawValue(std::string_view text);
};

}
