/*
 * Checks which applications are offered for a file type and how one is launched, using a made-up
 * desktop in a temporary folder. A namespace-level initializer builds the folder and points the
 * XDG variables at it before the tests run, because GLib keeps the folders it has read. The tests
 * share that one instance. They compare the listing with fixed names and with the gio command, and
 * launch an application that writes down its arguments.
 */
#include <LibraryBrowser/OpenWith.h>

#include <gtest/gtest.h>

#include <glib.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <thread>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Private XDG folders holding fixture applications, set before GLib reads the environment. The
// system's mime database is linked in; the system's applications are not.
struct Desktop {
    fs::path root;
    fs::path recorded;

    Desktop()
    {
        // mkdtemp replaces the X characters in place, so it needs a writable string that ends with
        // them.
        std::string pattern = (fs::temp_directory_path() / "ostrel-openwith-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        recorded = root / "recorded.txt";
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "config");
        fs::create_directories(root / "system");
        // With an error code a failed link does not throw; an exception leaving a static
        // initializer would end the program.
        std::error_code error;
        fs::create_directory_symlink("/usr/share/mime", root / "system/mime", error);
        entry("alpha.desktop", "alpha viewer", "true %f");
        entry("beta-editor.desktop", "Beta Editor", "true %f");
        entry("org.ostrelmd.OstrelMD.desktop", "OstrelMD", "true %f");
        entry("org.ostrelmd.OstrelMD.Devel.desktop", "OstrelMD (Development)", "true %f");
        // Records its arguments, one per line.
        entry("zed-recorder.desktop", "Zed Recorder", "sh -c 'printf \"%%s\\\\n\" \"$@\" > " + recorded.string() + "' sh %f");
        // GIO finds applications for a type through the index update-desktop-database writes.
        std::ofstream(root / "data/applications/mimeinfo.cache")
            << "[MIME Cache]\ntext/markdown=alpha.desktop;beta-editor.desktop;org.ostrelmd.OstrelMD.desktop;"
               "org.ostrelmd.OstrelMD.Devel.desktop;zed-recorder.desktop;\n";
        // The default is named here, apart from the index, where zed-recorder.desktop stands last.
        // That it comes first in the listing is therefore due to this file.
        std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\ntext/markdown=zed-recorder.desktop\n";
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
    }
    ~Desktop()
    {
        // The error code keeps a failed cleanup from throwing out of the destructor.
        std::error_code error;
        fs::remove_all(root, error);
    }

    // In an Exec value %f stands for the file, %% for a plain percent sign, and a doubled
    // backslash for a single one. The recorder's shell thus sees printf "%s\n" "$@", with the
    // extra word sh taking the place of $0 so that the file is the first argument.
    void entry(const std::string& file, const std::string& name, const std::string& exec)
    {
        std::ofstream(root / "data/applications" / file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                                                         << "\nMimeType=text/markdown;\n";
    }
};

Desktop& desktop()
{
    // Built on the first call and destroyed at program exit, which removes the folder after the
    // tests are done.
    static Desktop instance;
    return instance;
}

// Set up before any test touches GLib.
[[maybe_unused]] const bool desktopReady = (desktop(), true);

// Returns what the command wrote to standard output, or an empty string if the pipe cannot be
// opened. Longer lines arrive in pieces of up to 511 characters and are joined again.
std::string run(const std::string& command)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    ::pclose(pipe);
    return output;
}

TEST(OpenWith, ListsTheDefaultFirstThenByNameWithoutThisApplication)
{
    OpenWith openWith;
    EXPECT_EQ(OpenWith::contentType("md"), "text/markdown");
    const auto& applications = openWith.applications("md");
    std::vector<std::string> names;
    for (const auto& application : applications)
        names.push_back(application.displayName);
    // In byte order "Beta Editor" would come before "alpha viewer", so this also shows that
    // sorting ignores case. By name alone "Zed Recorder" would be last.
    EXPECT_EQ(names, (std::vector<std::string> { "Zed Recorder", "alpha viewer", "Beta Editor" }));
    // The same cache entry for the extension in capitals.
    EXPECT_EQ(&openWith.applications("MD"), &applications);
}

TEST(OpenWith, AgreesWithTheGioCommand)
{
    g_autofree char* gio = g_find_program_in_path("gio");
    if (!gio)
        GTEST_SKIP() << "gio is not installed";
    // The child process inherits the XDG variables, so gio looks at the same fixture applications
    // as the code under test.
    std::string output = run("gio mime text/markdown 2>/dev/null");
    ASSERT_FALSE(output.empty());
    EXPECT_NE(output.find("Default application for \u201Ctext/markdown\u201D: zed-recorder.desktop"), std::string::npos) << output;

    std::set<std::string> registered;
    auto section = output.find("Registered applications:");
    ASSERT_NE(section, std::string::npos);
    // Each id stands on its own line after a tab, and the first line without a tab ends the list.
    // For "\talpha.desktop\n" the newline is 14 places after the tab, so the length is 14 - 1 =
    // 13, the id without tab or newline.
    std::size_t line = output.find('\n', section) + 1;
    while (line < output.size() && output[line] == '\t') {
        auto end = output.find('\n', line);
        std::string id = output.substr(line + 1, end - line - 1);
        // gio lists this application's own entries too; they are dropped to match what OpenWith
        // leaves out.
        if (!OpenWith::isThisApp(id))
            registered.insert(id);
        line = end + 1;
    }
    OpenWith openWith;
    std::set<std::string> ours;
    for (const auto& application : openWith.applications("markdown"))
        ours.insert(application.id);
    EXPECT_EQ(ours, registered);
    EXPECT_EQ(openWith.applications("markdown").front().id, "zed-recorder.desktop");
}

TEST(OpenWith, ThisApplicationAndItsVariantsAreNeverOffered)
{
    // A shared org.ostrelmd prefix is not enough to match, as the Other row shows, while the Devel
    // variant does match.
    struct Case {
        const char* id;
        bool thisApp;
    } cases[] = {
        { "org.ostrelmd.OstrelMD.desktop", true },
        { "org.ostrelmd.OstrelMD.Devel.desktop", true },
        { "org.ostrelmd.Other.desktop", false },
        { "alpha.desktop", false },
        { "", false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        EXPECT_EQ(OpenWith::isThisApp(testCase.id), testCase.thisApp);
    }
}

TEST(OpenWith, OpensTheFileAsAnArgument)
{
    OpenWith openWith;
    const auto& applications = openWith.applications("md");
    ASSERT_FALSE(applications.empty());
    // A name a shell would act on, handed over untouched.
    fs::path file = desktop().root / "it's $(touch pwned) & notes.md";
    std::ofstream(file) << "# Notes\n";
    // A record left by an earlier launch would end the wait below at once with old content.
    fs::remove(desktop().recorded);
    OpenWith::open(file, applications.front());

    // The recorder runs as its own process; wait for it, within a bound.
    std::string recorded;
    // Up to 500 tries with 10 ms pauses, about five seconds. The shell creates the file before
    // printf fills it, so an empty line also means not yet.
    for (int attempt = 0; attempt < 500 && recorded.empty(); ++attempt) {
        std::ifstream stream(desktop().recorded);
        std::getline(stream, recorded);
        if (recorded.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(recorded, file.string());
    EXPECT_FALSE(fs::exists(desktop().root / "pwned"));
}

}
}
