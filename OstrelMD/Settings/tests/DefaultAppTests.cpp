/*
 * Checks the wording of the default application row and then the real change of the desktop's
 * markdown handler. The second part points the XDG folders at a temporary home, installs two
 * desktop entries there, and starts with the other application as handler. The row model is
 * refreshed and told to take over, and the result is read back through xdg-mime and gio as well as
 * through the application's own object. The environment must be set before the first GIO lookup in
 * the process.
 */
#include <Settings/DefaultApp.h>

#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// The tools end their output with a newline, which would spoil an exact comparison with a desktop
// file id.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Both entries declare the same two markdown types, so either application is a valid handler for
// them.
std::string desktopEntry(const char* name)
{
    return std::string("[Desktop Entry]\nType=Application\nName=") + name
        + "\nExec=true %F\nMimeType=text/markdown;text/x-markdown;\n";
}

// The row names the handler, and its note says files go to this application only while it is the
// handler.
TEST(DefaultApp, TextsNameThisAppAnotherOrNone)
{
    const std::string here = "Files you open in Files go to this app.";
    const std::string elsewhere = "Once Ostrel MD is the default, files you open in Files go to it.";
    struct Case {
        bool isDefault;
        std::optional<std::string> name;
        std::string handler;
        std::string note;
    };
    // When this application is the default, the reported name is ignored, even "Text Editor".
    // Otherwise each ".app" is taken out of the name, so "My.app Reader.app" reads "My Reader",
    // and a missing name reads "No app".
    const Case cases[] = {
        { true, "Text Editor", "Ostrel MD", here },
        { true, std::nullopt, "Ostrel MD", here },
        { false, "Markable.app", "Markable", elsewhere },
        { false, "My.app Reader.app", "My Reader", elsewhere },
        { false, std::nullopt, "No app", elsewhere },
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.handler);
        EXPECT_EQ(DefaultApp::handlerText(each.isDefault, each.name), each.handler);
        EXPECT_EQ(DefaultApp::noteText(each.isDefault), each.note);
    }
}

// GIO reads the desktop folders once per process, so this one test sets them up first and then
// walks through the whole story, checked against the desktop's own tools.
TEST(DefaultApp, FollowsAndChangesTheDesktopsDefaults)
{
    // User and system folders, for data and configuration alike, all point into this folder, so
    // the machine's own applications and defaults cannot affect the result, and the test cannot
    // change them.
    TemporaryFolder home;
    auto data = home / "data";
    auto config = home / "config";
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (home / "system").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (home / "system-config").c_str(), 1);
    ::setenv("XDG_CURRENT_DESKTOP", "", 1);
    home.write("data/applications/org.ostrelmd.OstrelMD.desktop", desktopEntry("Ostrel MD"));
    home.write("data/applications/com.example.Other.desktop", desktopEntry("Other.app Viewer"));
    // Only text/markdown gets an explicit default here; the loop further down checks that the
    // takeover covers each content type.
    home.write("config/mimeapps.list", "[Default Applications]\ntext/markdown=com.example.Other.desktop\n");

    DefaultApp app;
    auto handler = app.currentHandler();
    ASSERT_TRUE(handler.has_value());
    EXPECT_EQ(handler->id, "com.example.Other.desktop");
    // The handler keeps the name as the desktop entry has it; the ".app" part goes only in the
    // row's text.
    EXPECT_EQ(handler->displayName, "Other.app Viewer");
    EXPECT_FALSE(app.isDefault());
    EXPECT_EQ(trimmed(runProgram(home.path(), { "xdg-mime", "query", "default", "text/markdown" }).output),
        "com.example.Other.desktop");

    // Until its first refresh the row reports itself as default and hides the button, although the
    // application already knows that it is not the default.
    DefaultAppRowModel row(app);
    EXPECT_TRUE(row.isDefault());
    EXPECT_FALSE(row.showsButton());
    row.refresh();
    EXPECT_EQ(row.handlerText(), "Other Viewer");
    EXPECT_EQ(row.noteText(), "Once Ostrel MD is the default, files you open in Files go to it.");
    EXPECT_TRUE(row.showsButton());

    // The row shows the new state without another refresh, and asking is false again by the time
    // the call returns.
    row.makeDefault();
    EXPECT_FALSE(row.asking());
    EXPECT_TRUE(row.isDefault());
    EXPECT_EQ(row.handlerText(), "Ostrel MD");
    EXPECT_EQ(row.noteText(), "Files you open in Files go to this app.");
    EXPECT_TRUE(app.isDefault());
    for (auto type : DefaultApp::contentTypes()) {
        SCOPED_TRACE(std::string(type));
        EXPECT_EQ(trimmed(runProgram(home.path(), { "xdg-mime", "query", "default", std::string(type) }).output),
            "org.ostrelmd.OstrelMD.desktop");
        // gio reads the same configuration by a route of its own, so agreement between both tools
        // shows that the change was really stored.
        auto gio = runProgram(home.path(), { "gio", "mime", std::string(type) });
        EXPECT_NE(gio.output.find("Default application for “" + std::string(type) + "”: org.ostrelmd.OstrelMD.desktop"),
            std::string::npos)
            << gio.output;
    }

    // An application that is not installed cannot become the default; the request says so.
    DefaultApp missing("org.example.Missing.desktop");
    EXPECT_FALSE(missing.makeDefault());
    EXPECT_FALSE(missing.isDefault());
}

}
