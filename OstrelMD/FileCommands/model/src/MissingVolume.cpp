/*
 * Tells whether a path lies on a removable or extra drive that is not there now. The path is first
 * reduced to the folder its drive would be mounted on, then that folder is looked up in the mount
 * table, and only if it is not listed is the folder itself examined. Paths outside the known mount
 * places are never reported as missing.
 */
#include <FileCommands/MissingVolume.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace ostrel {

namespace fs = std::filesystem;

namespace {

// Empty pieces are dropped, so /mnt//usb/ gives mnt and usb.
std::vector<std::string> pieces(const std::string& path)
{
    std::vector<std::string> result;
    std::stringstream stream(path);
    std::string piece;
    while (std::getline(stream, piece, '/')) {
        if (!piece.empty())
            result.push_back(piece);
    }
    return result;
}

// Falls back to the password database when USER is unset or empty. With no name at all the result
// is empty and matches no path piece.
std::string userName()
{
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    if (auto* entry = ::getpwuid(::getuid()))
        return entry->pw_name;
    return {};
}

// Mount points in mountinfo are the fifth field, with blanks written as \040.
bool isMountPoint(const std::string& folder, const fs::path& mountInfo)
{
    std::ifstream stream(mountInfo);
    std::string line;
    while (std::getline(stream, line)) {
        std::istringstream fields(line);
        std::string field, point;
        for (int index = 0; index < 5 && fields >> field; ++index)
            point = field;
        std::string decoded;
        for (std::size_t index = 0; index < point.size(); ++index) {
            // My\040Disk becomes "My Disk": octal 040 is 32, a blank. The index skips the three
            // digits here and the backslash through the loop's own step.
            if (point[index] == '\\' && index + 3 < point.size()) {
                auto octal = point.substr(index + 1, 3);
                if (octal.size() == 3 && octal.find_first_not_of("01234567") == std::string::npos) {
                    decoded += static_cast<char>(std::stoi(octal, nullptr, 8));
                    index += 3;
                    continue;
                }
            }
            decoded += point[index];
        }
        if (decoded == folder)
            return true;
    }
    return false;
}

}

bool isOnMissingVolume(const std::string& path, const fs::path& mountInfo)
{
    auto parts = pieces(path);
    auto user = userName();
    std::string drive;
    // /mnt/usb/a.md gives /mnt/usb, and for the user ann /media/ann/Stick/a.md gives
    // /media/ann/Stick.
    if (parts.size() >= 2 && parts[0] == "mnt")
        drive = "/mnt/" + parts[1];
    else if (parts.size() >= 3 && parts[0] == "media" && parts[1] == user)
        drive = "/media/" + user + "/" + parts[2];
    else if (parts.size() >= 4 && parts[0] == "run" && parts[1] == "media" && parts[2] == user)
        drive = "/run/media/" + user + "/" + parts[3];
    else
        return false;
    if (isMountPoint(drive, mountInfo))
        return false;
    std::error_code error;
    if (!fs::exists(drive, error))
        return true;
    // An empty folder is what an unmounted drive leaves behind. One with contents counts as an
    // ordinary folder, so its files are not missing.
    return fs::is_directory(drive, error) && fs::is_empty(drive, error);
}

}
