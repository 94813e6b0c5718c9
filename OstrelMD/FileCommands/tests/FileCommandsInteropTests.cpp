#include <FileCommands/DiskSteps.h>
#include <FileCommands/FileCommandError.h>
#include <FileCommands/WordConversion.h>
#include <FileAccessKit/Trash.h>
#include <PlatformKitTesting/OfficeProfile.h>
#include <PlatformKitTesting/RunProgram.h>

#include "FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::testing;
namespace fs = std::filesystem;

namespace {

bool hasProgram(const char* name)
{
    return runProgram("/", { "sh", "-c", std::string("command -v ") + name }).status == 0;
}

// The user's data folder (and so the home Trash) moved into a temporary folder.
class PrivateTrash : public ::testing::Test {
protected:
    PrivateTrash()
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        fs::create_directories(folder / "data");
    }
    ~PrivateTrash() override { ::unsetenv("XDG_DATA_HOME"); }

    TemporaryFolder folder;
};

std::size_t countFiles(const fs::path& folder, const std::string& extension)
{
    std::size_t count = 0;
    if (!fs::exists(folder))
        return 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == extension)
            ++count;
    }
    return count;
}

}

TEST_F(PrivateTrash, OurTrashIsTheDesktopsTrash)
{
    if (!hasProgram("trash-list") || !hasProgram("gio"))
        GTEST_SKIP() << "trash-cli or gio missing";
    auto file = folder / "docs" / "notes.md";
    writeText(file, "words");
    auto trashed = coordinatedTrash(file);
    ASSERT_TRUE(trashed);
    auto listed = runProgram(folder.path(), { "trash-list" });
    EXPECT_NE(listed.output.find(file.string()), std::string::npos) << listed.output << listed.errors;
    if (hasProgram("dbus-run-session")) {
        auto gio = runProgram(folder.path(), { "dbus-run-session", "--", "gio", "list", "trash:///" });
        if (gio.status == 0) {
            EXPECT_NE(gio.output.find("notes.md"), std::string::npos) << gio.output;
        }
    }

    // Trashed by the desktop, put back by us; never over a file that took the place.
    auto other = folder / "docs" / "other.md";
    writeText(other, "theirs");
    ASSERT_EQ(runProgram(folder.path(), { "gio", "trash", other.string() }).status, 0);
    ASSERT_FALSE(fs::exists(other));
    auto inTrash = folder / "data" / "Trash" / "files" / "other.md";
    ASSERT_TRUE(fs::exists(inTrash));
    writeText(other, "newcomer");
    EXPECT_THROW(restoreFromTrash(inTrash, other, {}), FileCommandError);
    EXPECT_EQ(readText(other), "newcomer");
    fs::remove(other);
    restoreFromTrash(inTrash, other, {});
    EXPECT_EQ(readText(other), "theirs");
    listed = runProgram(folder.path(), { "trash-list" });
    EXPECT_EQ(listed.output.find(other.string()), std::string::npos) << listed.output;
    EXPECT_NE(listed.output.find(file.string()), std::string::npos) << listed.output;
}

TEST(WordConversionInterop, DocumentsFromPandocAndLibreOffice)
{
    if (!hasProgram("pandoc") || !hasProgram("soffice"))
        GTEST_SKIP() << "pandoc or LibreOffice missing";
    TemporaryFolder folder;
    // Re-saved by LibreOffice: the same pictures in its own package layout.
    auto made = runProgram(folder.path(), { "soffice", "--headless", officeProfileArgument(folder / "profile"),
                                              "--convert-to", "docx:MS Word 2007 XML", "--outdir", (folder / "lo").string(),
                                              fixture("Report.docx").string() });
    ASSERT_EQ(made.status, 0) << made.errors;
    struct Case {
        const char* label;
        fs::path source;
    } cases[] = {
        { "pandoc", fixture("Report.docx") },
        { "LibreOffice", folder / "lo" / "Report.docx" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.label);
        auto into = folder / (std::string("out-") + test.label);
        fs::create_directories(into);
        auto outcome = WordConversion::convert(test.source, into);
        auto media = folder / (std::string("media-") + test.label);
        ASSERT_EQ(runProgram(folder.path(), { "pandoc", "--extract-media", media.string(), "-o", (folder / "x.md").string(),
                                                test.source.string() })
                      .status,
            0);
        EXPECT_EQ(static_cast<std::size_t>(outcome.pictures), countFiles(media, ".png"));
        EXPECT_NE(outcome.text.find("Report"), std::string::npos);
        EXPECT_EQ(countFiles(*outcome.assets, ".png"), 2u);
    }
}
