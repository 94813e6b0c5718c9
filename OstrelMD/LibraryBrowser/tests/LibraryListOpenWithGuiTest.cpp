// Its own program: GIO reads the desktop's applications once per process, so the fixture
// applications must be in place before anything touches GLib.
#include "LibraryListFixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <thread>

namespace ostrel {
namespace {

namespace fs = std::filesystem;

// Private XDG folders with fixture applications for markdown; the system's mime database and
// icons are linked in, its applications are not.
struct Desktop {
    fs::path root;
    fs::path recorded;

    Desktop()
    {
        // mkdtemp writes the folder's final name over the X characters, so it needs a string it
        // may change.
        std::string pattern = (fs::temp_directory_path() / "ostrel-listopenwith-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        recorded = root / "recorded.txt";
        fs::create_directories(root / "data/applications");
        fs::create_directories(root / "config");
        fs::create_directories(root / "cache");
        fs::create_directories(root / "system");
        // With an error code passed in, a link that cannot be made does not throw, and the set-up
        // goes on without it.
        std::error_code error;
        for (const char* shared : { "mime", "icons", "glib-2.0", "fonts" })
            fs::create_directory_symlink(fs::path("/usr/share") / shared, root / "system" / shared, error);
        // The command does nothing and succeeds; this entry is only there to be listed.
        entry("alpha.desktop", "Alpha Viewer", "true %f");
        // Records its arguments, one per line.
        entry("recorder.desktop", "Recorder", "sh -c 'printf \"%%s\\\\n\" \"$@\" > " + recorded.string() + "' sh %f");
        // GIO looks in this cache to learn which applications open a type, so it is written by
        // hand to match the entries.
        std::ofstream(root / "data/applications/mimeinfo.cache")
            << "[MIME Cache]\ntext/markdown=alpha.desktop;recorder.desktop;org.ostrelmd.OstrelMD.desktop;\n";
        // With an entry of its own for markdown, this application is a true candidate, and its
        // absence from the menu means something.
        entry("org.ostrelmd.OstrelMD.desktop", "OstrelMD", "true %f");
        // Making Recorder the default puts it ahead of Alpha Viewer, which would come first by
        // name. The two rules of order can thus be told apart.
        std::ofstream(root / "config/mimeapps.list") << "[Default Applications]\ntext/markdown=recorder.desktop\n";
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", (root / "config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (root / "cache").c_str(), 1);
    }
    ~Desktop()
    {
        // Links are removed as links and not followed, so the system folders they lead to keep
        // their contents.
        std::error_code error;
        fs::remove_all(root, error);
    }

    // The command is written as it is, so the caller must escape it for a desktop file. A literal
    // percent sign has to be doubled, as in the recorder's command.
    void entry(const std::string& file, const std::string& name, const std::string& exec)
    {
        std::ofstream(root / "data/applications" / file) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << exec
                                                         << "\nMimeType=text/markdown;\n";
    }
};

Desktop& desktop()
{
    // Built on the first call and kept until the program ends, so the folders outlast the tests.
    static Desktop instance;
    return instance;
}

// Its initial value is worked out before main runs, which sets the environment before a test can
// start GTK.
[[maybe_unused]] const bool desktopReady = (desktop(), true);

// The labels of a menu's entries with their actions, through sections and submenus.
void collect(GMenuModel* menu, std::vector<std::pair<std::string, std::string>>& entries)
{
    for (int index = 0; index < g_menu_model_get_n_items(menu); ++index) {
        g_autofree char* label = nullptr;
        g_autofree char* action = nullptr;
        g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_LABEL, "s", &label);
        g_menu_model_get_item_attribute(menu, index, G_MENU_ATTRIBUTE_ACTION, "s", &action);
        // An item that only holds a section has no label and adds no entry, but its links are
        // still followed. A labelled item is added before its submenu is entered, so the
        // applications come directly after "Open With".
        if (label)
            entries.emplace_back(label, action ? action : "");
        for (const char* link : { G_MENU_LINK_SECTION, G_MENU_LINK_SUBMENU }) {
            if (GMenuModel* inner = g_menu_model_get_item_link(menu, index, link)) {
                collect(inner, entries);
                // The link was returned with a reference of its own, which has to be given back.
                g_object_unref(inner);
            }
        }
    }
}

TEST(LibraryListOpenWith, OpensTheDocumentInTheChosenApplicationWithItsPathAsArgument)
{
    // The quotes, the ampersand and the $( ) would each mean something to a shell. The recorder
    // gets this name unchanged only if the path travels as one plain argument.
    testing::LibraryListFixture list({ { "Plan 'A' & $(notes).md" } }, /*scopedEnvironment=*/false);
    GMenuModel* menu = list.view->popupMenu({ LibraryDocument::Target::pointer(list.pointers[0]) });
    ASSERT_TRUE(menu);
    std::vector<std::pair<std::string, std::string>> entries;
    collect(menu, entries);

    // The submenu: the default application first, then by name, never this application.
    std::vector<std::string> labels;
    for (const auto& [label, action] : entries)
        labels.push_back(label);
    auto openWith = std::find(labels.begin(), labels.end(), "Open With");
    ASSERT_NE(openWith, labels.end());
    // Counts "Open With" itself and two applications, so that the two steps past it stay within
    // the list.
    ASSERT_GE(labels.end() - openWith, 3);
    EXPECT_EQ(*(openWith + 1), "Recorder");
    EXPECT_EQ(*(openWith + 2), "Alpha Viewer");
    EXPECT_EQ(std::find(labels.begin(), labels.end(), "OstrelMD"), labels.end());

    // Whatever is read below must have been written by this launch.
    fs::remove(desktop().recorded);
    // labels and entries share their indices, so this is the action of the first application,
    // Recorder.
    std::string action = entries[openWith - labels.begin() + 1].second;
    ASSERT_TRUE(gtk_widget_activate_action(list.view->widget(), action.c_str(), nullptr));

    // The recorder runs as its own process; wait for it, within a bound.
    std::string recorded;
    // At most 500 tries of 10 milliseconds, so about five seconds before the comparison fails on
    // an empty string.
    for (int attempt = 0; attempt < 500 && recorded.empty(); ++attempt) {
        std::ifstream stream(desktop().recorded);
        std::getline(stream, recorded);
        if (recorded.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(recorded, (list.root / "Plan 'A' & $(notes).md").string());
}

}
}
