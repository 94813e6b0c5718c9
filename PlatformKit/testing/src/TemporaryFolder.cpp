/*
 * Gives a test its own new folder, with helpers to write and read files, and deletes the folder
 * with all its contents when the object goes away.
 */
#include <PlatformKitTesting/TemporaryFolder.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace ostrel::testing {

TemporaryFolder::TemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string. An
    // empty TMPDIR counts as unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/ostrel-test-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("TemporaryFolder: mkdtemp failed");
    // Resolving symbolic links here lets tests compare this path with ones a program has resolved
    // itself.
    m_path = std::filesystem::canonical(pattern);
}

TemporaryFolder::~TemporaryFolder()
{
    // The calls below report through this code instead of throwing, since an exception must not
    // leave a destructor.
    std::error_code error;
    // Tests may leave read-only folders behind; make them writable so removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        // The permissions change before the iterator steps on, because that step opens the folder.
        // Links are skipped so that nothing outside the tree is changed.
        if (it->is_directory(error) && !it->is_symlink(error))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                std::filesystem::perm_options::add, error);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
    std::filesystem::remove_all(m_path, error);
}

std::filesystem::path TemporaryFolder::write(std::string_view relativePath, std::string_view contents) const
{
    // An absolute relativePath would replace m_path altogether, so callers must pass a relative
    // one.
    auto target = m_path / relativePath;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("TemporaryFolder: could not write " + target.string());
    return target;
}

std::string contentsOf(const std::filesystem::path& file)
{
    // A file that cannot be opened gives an empty string, the same as an empty file.
    std::ifstream input(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>() };
}

}
