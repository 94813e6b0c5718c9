/*
 * Checks that openBeneath reaches a file through real folders below a given folder descriptor and
 * refuses links, dot components, empty components and absolute paths. The fixture builds two trees
 * holding the same relative file with different text, so a lookup that leaves the granted tree
 * shows up as "outside" instead of "inside". Each test runs once for either way of looking up, and
 * both must give the same answers.
 */
#include "../src/OpenBeneathPrivate.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ostrel::render {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// A failed open and a failed read both give nullopt. One read of 64 bytes is enough, as the
// fixture's files hold a single short word.
std::optional<std::string> contents(const FileDescriptor& file)
{
    if (!file)
        return std::nullopt;
    std::string bytes(64, '\0');
    ssize_t count = ::read(file.get(), bytes.data(), bytes.size());
    if (count < 0)
        return std::nullopt;
    // Cut to what was read, or "inside" would come back with 58 NUL bytes behind it and equal
    // nothing.
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

class OpenBeneath : public ::testing::TestWithParam<BeneathLookup> {
protected:
    OpenBeneath()
    {
        grant.write("pics/deep/a.png", "inside");
        outside.write("pics/deep/a.png", "outside");
        outside.write("b.png", "outside");
        fs::create_symlink(outside / "pics", grant / "linked");
        fs::create_symlink(grant / "pics", grant / "alias");
        fs::create_symlink(outside / "b.png", grant / "pics/b.png");
        folder = FileDescriptor(::open(grant.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    TemporaryFolder grant;
    TemporaryFolder outside;
    FileDescriptor folder;
};

TEST_P(OpenBeneath, OpensPlainPathsAndRefusesLinksAndEscapes)
{
    // Several refused paths name the real inside file, such as pics/../pics/deep/a.png and
    // alias/deep/a.png, so a plain open would succeed. Their nullopt shows that the form of the
    // path is refused, not that a file is absent.
    struct Case {
        std::string relative;
        std::optional<std::string> contents;
    } cases[] = {
        { "pics/deep/a.png", "inside" },
        { "linked/deep/a.png", std::nullopt }, // a folder link leading out
        { "alias/deep/a.png", std::nullopt }, // a folder link leading in: still a link
        { "pics/b.png", std::nullopt }, // the file itself a link
        { "pics/../pics/deep/a.png", std::nullopt },
        { "./pics/deep/a.png", std::nullopt },
        { "pics//deep/a.png", std::nullopt },
        { "../" + outside.path().filename().string() + "/b.png", std::nullopt },
        { (outside / "b.png").string(), std::nullopt },
        { "", std::nullopt },
        { "pics/missing.png", std::nullopt },
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.relative);
        EXPECT_EQ(contents(openBeneath(folder.get(), c.relative, GetParam())), c.contents);
    }
}

TEST_P(OpenBeneath, AFolderSwappedForALinkAfterTheCheckLeadsNowhere)
{
    // The path must work first, or the refusals below would prove nothing.
    ASSERT_EQ(contents(openBeneath(folder.get(), "pics/deep/a.png", GetParam())), "inside");
    fs::rename(grant / "pics", grant / "kept");
    fs::create_symlink(outside / "pics", grant / "pics");
    EXPECT_EQ(contents(openBeneath(folder.get(), "pics/deep/a.png", GetParam())), std::nullopt);

    // Removes the link, not the folder it points to. The real pics goes back so that in the second
    // round only the inner component is a link.
    fs::remove(grant / "pics");
    fs::rename(grant / "kept", grant / "pics");
    fs::rename(grant / "pics/deep", grant / "pics/kept");
    fs::create_symlink(outside / "pics/deep", grant / "pics/deep");
    EXPECT_EQ(contents(openBeneath(folder.get(), "pics/deep/a.png", GetParam())), std::nullopt);
}

// The names replace the numeric suffixes gtest would use. A further lookup needs its own name
// here, since this function calls everything but kernel componentWalk.
INSTANTIATE_TEST_SUITE_P(Lookups, OpenBeneath, ::testing::Values(BeneathLookup::kernel, BeneathLookup::componentWalk),
    [](const auto& info) { return info.param == BeneathLookup::kernel ? "kernel" : "componentWalk"; });

}
}
