/*
 * Builds the short texts that describe the running build and its system. The version comes from
 * the build's info dictionary and the system from os-release text plus the machine name. The
 * systemLine without parameters reads both from the device and hands them to the other one, which
 * works on its arguments alone.
 */
#include <Settings/AboutInfo.h>

#include <Support/SupportInfo.h>

#include <glib.h>
#include <sys/utsname.h>

#include <fstream>
#include <map>
#include <sstream>

namespace ostrel {

namespace {

// KEY=value lines; values may be quoted with the shell's quoting.
std::map<std::string, std::string> osReleaseFields(std::string_view text)
{
    std::map<std::string, std::string> fields;
    std::istringstream lines { std::string(text) };
    std::string line;
    while (std::getline(lines, line)) {
        auto equals = line.find('=');
        if (line.empty() || line.front() == '#' || equals == std::string::npos)
            continue;
        auto value = line.substr(equals + 1);
        // Unquoting turns "Debian GNU/Linux" with its quotes into the bare name. It returns null
        // for unbalanced quotes, and that line is skipped while the rest still count.
        char* unquoted = g_shell_unquote(value.c_str(), nullptr);
        if (!unquoted)
            continue;
        fields[line.substr(0, equals)] = unquoted;
        g_free(unquoted);
    }
    return fields;
}

std::string readSmallFile(const char* path)
{
    // A file that can't be opened gives an empty text, which the caller takes as the sign to try
    // the next path.
    std::ifstream stream(path);
    std::string text;
    std::string line;
    while (text.size() < 64 * 1024 && std::getline(stream, line))
        text += line + "\n";
    return text;
}

}

std::string AboutInfo::versionLine(const InfoDictionary& info)
{
    auto version = infoValue(info, BuildInfoKeys::version).value_or("?");
    // A missing build number takes the version's value, so the brackets are left out; version 2.1
    // with build 45 gives "Version 2.1 (45)".
    auto build = infoValue(info, BuildInfoKeys::build).value_or(version);
    if (build == version)
        return "Version " + version;
    return "Version " + version + " (" + build + ")";
}

std::string AboutInfo::systemLine(std::string_view osRelease, std::string_view machine)
{
    auto fields = osReleaseFields(osRelease);
    std::string name;
    // NAME "Debian GNU/Linux", VERSION_ID "12" and machine "x86_64" give "Debian GNU/Linux 12 on
    // x86_64".
    if (fields.contains("NAME")) {
        name = fields["NAME"];
        if (fields.contains("VERSION_ID"))
            name += " " + fields["VERSION_ID"];
    } else if (fields.contains("PRETTY_NAME")) {
        name = fields["PRETTY_NAME"];
    } else {
        name = "Linux";
    }
    if (!machine.empty())
        name += " on " + std::string(machine);
    return name;
}

std::string AboutInfo::systemLine()
{
    auto text = readSmallFile("/etc/os-release");
    if (text.empty())
        text = readSmallFile("/usr/lib/os-release");
    struct utsname names { };
    std::string machine = ::uname(&names) == 0 ? names.machine : "";
    return systemLine(text, machine);
}

std::string AboutInfo::supportInfo(const InfoDictionary& info, std::string_view system, std::string_view updateStatus)
{
    return supportInfoText({ [&info] { return versionLine(info); }, [system] { return std::string(system); },
        [updateStatus] { return std::string(updateStatus); } });
}

std::string AboutInfo::websiteHost()
{
    // The URL must contain "://"; the host is what follows, up to the next slash or the end.
    std::string_view url(websiteURL);
    url.remove_prefix(url.find("://") + 3);
    return std::string(url.substr(0, url.find('/')));
}

}
