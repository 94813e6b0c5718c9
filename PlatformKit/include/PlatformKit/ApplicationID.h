#pragma once

#include <string_view>

namespace ostrel {

// The application's identifier: the logger's subsystem, the prefix of secret-store services,
// the D-Bus and desktop-file name.
inline constexpr std::string_view kApplicationID = "org.ostrelmd.OstrelMD";

// The name of the application's own folder inside the XDG data, cache and config folders.
inline constexpr std::string_view kApplicationFolderName = "ostrelmd";

}
