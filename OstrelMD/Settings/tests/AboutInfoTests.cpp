/*
 * Pins the texts of the About window's data and the licence lookup. The AboutInfo tests pass their
 * dictionaries and system description in, so the expected lines do not depend on the machine; one
 * call without arguments is checked only for not being empty. The Acknowledgements tests check the
 * library table, look for each listed text in a real build, and use temporary folders to fix the
 * order in which the sources are searched.
 */
#include <Settings/AboutInfo.h>
#include <Settings/Acknowledgements.h>
#include <Settings/ResourceBundle.h>

#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The build number appears only when it adds something: it is dropped when missing or equal to the
// version. A missing version shows as "?".
TEST(AboutInfo, VersionLine)
{
    EXPECT_EQ(AboutInfo::versionLine({ { "OstrelMDVersion", "1.2" }, { "OstrelMDBuild", "1.2" } }), "Version 1.2");
    EXPECT_EQ(AboutInfo::versionLine({ { "OstrelMDVersion", "1.2" } }), "Version 1.2");
    EXPECT_EQ(AboutInfo::versionLine({ { "OstrelMDVersion", "1.2" }, { "OstrelMDBuild", "345" } }), "Version 1.2 (345)");
    EXPECT_EQ(AboutInfo::versionLine({}), "Version ?");
    EXPECT_EQ(AboutInfo::versionLine({ { "OstrelMDBuild", "7" } }), "Version ? (7)");
}

// NAME with VERSION_ID is preferred to PRETTY_NAME, which serves when NAME is absent. With no data
// at all "Linux" remains, and an empty machine name drops the "on" part.
TEST(AboutInfo, SystemLineFromOsRelease)
{
    EXPECT_EQ(AboutInfo::systemLine("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n", "x86_64"),
        "Debian GNU/Linux 12 on x86_64");
    EXPECT_EQ(AboutInfo::systemLine("NAME=Fedora\n", "aarch64"), "Fedora on aarch64");
    EXPECT_EQ(AboutInfo::systemLine("# comment\nPRETTY_NAME='Arch Linux'\n", "x86_64"), "Arch Linux on x86_64");
    EXPECT_EQ(AboutInfo::systemLine("", ""), "Linux");
    EXPECT_FALSE(AboutInfo::systemLine().empty());
}

TEST(AboutInfo, SupportInfoHasThreeLinesWithoutTheWordVersion)
{
    auto text = AboutInfo::supportInfo({ { "OstrelMDVersion", "1.2" }, { "OstrelMDBuild", "345" } }, "Debian GNU/Linux 12 on x86_64",
        "This build doesn’t check for updates.");
    EXPECT_EQ(text, "Ostrel MD 1.2 (345)\nDebian GNU/Linux 12 on x86_64\nUpdates: This build doesn’t check for updates.");
    // Two line breaks make three lines, with none at the end.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(AboutInfo::websiteHost(), "ostrelmd.org");
}

TEST(Acknowledgements, TableRowsAndTexts)
{
    auto libraries = Acknowledgements::libraries();
    // Must stop the test on a short table, since the lines below index it up to 4. They also fix
    // the order of the rows.
    ASSERT_GE(libraries.size(), 7u);
    EXPECT_EQ(libraries[0].valueText(), "15.0.3, MIT");
    EXPECT_EQ(libraries[2].files, (std::vector<std::string> { "dompurify.txt", "dompurify-mpl.txt" }));
    EXPECT_EQ(libraries[4].name, "ProseMirror");
    EXPECT_EQ(libraries[4].valueText(), "1, MIT");
    EXPECT_TRUE(Acknowledgements::introduction().ends_with("updates itself with the Ostrel MD update engine."));
}

TEST(Acknowledgements, EveryListedLicenceTextIsInTheBuild)
{
    const char* build = std::getenv("OSTREL_BUILD_DIR");
    // The test needs OSTREL_BUILD_DIR and stops here without it, before a path is built from a
    // null pointer.
    ASSERT_NE(build, nullptr);
    const std::filesystem::path licenses = std::filesystem::path(build) / "share/ostrelmd/Licenses";
    for (const auto& library : Acknowledgements::libraries()) {
        for (const auto& file : library.files) {
            SCOPED_TRACE(library.name + ": " + file);
            EXPECT_NE(Acknowledgements::licenceText(file, licenses, applicationBundle()), Acknowledgements::missingLicence);
        }
    }
}

TEST(Acknowledgements, LicenceTextPrefersTheRenderingResources)
{
    TemporaryFolder licenses;
    TemporaryFolder bundleFolder;
    licenses.write("markdown-it.txt", "from the resources");
    bundleFolder.write("Licenses/markdown-it.txt", "from the bundle");
    bundleFolder.write("Licenses/mermaid.txt", "mermaid from the bundle");
    // These two bytes are not valid UTF-8, so the file exists but its text counts as missing.
    bundleFolder.write("Licenses/broken.txt", std::string("\xff\xfe", 2));
    FolderBundle bundle(bundleFolder.path());
    // Spelled out instead of using the constant, so a change of wording fails here.
    const std::string missing = "The licence text is missing from this build.";

    EXPECT_EQ(Acknowledgements::licenceText("markdown-it.txt", licenses.path(), bundle), "from the resources");
    EXPECT_EQ(Acknowledgements::licenceText("mermaid.txt", licenses.path(), bundle), "mermaid from the bundle");
    EXPECT_EQ(Acknowledgements::licenceText("markdown-it.txt", std::nullopt, bundle), "from the bundle");
    EXPECT_EQ(Acknowledgements::licenceText("broken.txt", licenses.path(), bundle), missing);
    EXPECT_EQ(Acknowledgements::licenceText("absent.txt", licenses.path(), bundle), missing);
    EXPECT_EQ(Acknowledgements::licenceText("../markdown-it.txt", licenses.path(), bundle), missing);
}

}
