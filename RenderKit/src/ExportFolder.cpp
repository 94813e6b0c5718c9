/*
 * Makes a fresh temporary folder and removes it with its contents when the owning object ends. One
 * object owns the path at a time: a move leaves the source empty, and an empty path means there is
 * nothing to remove.
 */
#include <RenderKit/ExportFolder.h>

#include <PlatformKit/Logger.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace ostrel {

namespace fs = std::filesystem;

fs::path ExportFolder::base()
{
    // The first variable that names an existing folder by an absolute path wins.
    for (const char* variable : { "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const char* value = std::getenv(variable);
        std::error_code error;
        if (value && *value && fs::path(value).is_absolute() && fs::is_directory(value, error))
            return value;
    }
    return "/tmp";
}

ExportFolder::ExportFolder(std::string_view prefix)
{
    std::string pattern = (base() / (std::string(prefix) + "XXXXXX")).string();
    // mkdtemp writes the final name over the six X's, so it needs a writable buffer that ends in a
    // zero byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw fs::filesystem_error("Export: cannot make a temporary folder", fs::path(pattern),
            std::error_code(errno, std::generic_category()));
    m_path = buffer.data();
}

ExportFolder::~ExportFolder() { remove(); }

ExportFolder::ExportFolder(ExportFolder&& other) noexcept
    : m_path(std::exchange(other.m_path, {}))
{
}

ExportFolder& ExportFolder::operator=(ExportFolder&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void ExportFolder::remove()
{
    if (m_path.empty())
        return;
    std::error_code error;
    fs::remove_all(m_path, error);
    if (error)
        Logger(LogCategory::app).error("Export: cannot remove a temporary folder: %{public}s", error.message().c_str());
    // Cleared even after a failure, so the removal is not tried twice.
    m_path.clear();
}

}
