/*
 * Tells whether the folder the program runs from can be written to, and finds that folder through
 * the /proc/self/exe link. An empty path means the link could not be read.
 */
#include <Settings/InstallLocation.h>

#include <sys/statvfs.h>
#include <unistd.h>

#include <system_error>

namespace ostrel {

std::optional<InstallLocationProblem> installLocationProblem(const std::filesystem::path& folder)
{
    if (folder.string().find("/AppTranslocation/") != std::string::npos)
        return InstallLocationProblem::translocated;
    struct statvfs volume { };
    // A failed query yields no problem rather than a guess.
    if (::statvfs(folder.c_str(), &volume) != 0)
        return std::nullopt;
    if ((volume.f_flag & ST_RDONLY) != 0)
        return InstallLocationProblem::readOnlyVolume;
    // A writable volume can still hold a folder this user may not write to.
    if (::access(folder.c_str(), W_OK) != 0)
        return InstallLocationProblem::readOnlyVolume;
    return std::nullopt;
}

std::filesystem::path applicationFolder()
{
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    return program.parent_path();
}

}
