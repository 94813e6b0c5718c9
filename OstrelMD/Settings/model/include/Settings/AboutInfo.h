#pragma once

#include <Settings/BuildInfo.h>

#include <string>
#include <string_view>

namespace ostrel {

// The one-line texts that describe this copy of the application, for the About window and the
// support information.
struct AboutInfo {
    static constexpr std::string_view websiteURL = "https://ostrelmd.org";
    static constexpr std::string_view copyright = "© 2026 The Ostrel MD developers";

    // "Version 1.2" or "Version 1.2 (345)"; "?" for a missing version.
    static std::string versionLine(const InfoDictionary& info);
    // "Debian GNU/Linux 12 on x86_64": the distribution's name and version from the text of
    // os-release, then the machine.
    static std::string systemLine(std::string_view osRelease, std::string_view machine);
    // From /etc/os-release (else /usr/lib/os-release) and uname().
    static std::string systemLine();
    // Three lines: "Ostrel MD <version>", the system line, "Updates: <status>".
    static std::string supportInfo(const InfoDictionary& info, std::string_view system, std::string_view updateStatus);
    // The website's host name.
    static std::string websiteHost();
};

}
