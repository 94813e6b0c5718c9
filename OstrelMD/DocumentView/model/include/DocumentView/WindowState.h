#pragma once

#include <string_view>
#include <vector>

namespace ostrel {

struct WindowState {
    // What a window shows of its document: the reader, an editor, or both side by side.
    enum class Mode { read, edit, split };

    // `mode` when `available` lists it, else `read` (which every list offers).
    static Mode resolved(Mode mode, const std::vector<Mode>& available);

    static std::string_view rawValue(Mode mode);
};

}
