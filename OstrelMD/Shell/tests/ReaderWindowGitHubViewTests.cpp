/*
 * Opens repository files in a reader window, once by clicking through the GitHub sheet and then by
 * handing the controller a target, and checks what the window shows afterwards. The fixture
 * registers canned replies and starts the model with an account pointed at the fake host. A
 * request goes from the sheet through the account and its HTTP session to those replies, and the
 * file comes back as bytes in the document pane. Answers arrive only while the main loop runs, so
 * the tests wait on conditions instead of reading state straight after a click.
 */
#include "ReaderWindowTestSupport.h"
#include "../../../GitHubKit/tests/GitHubTestSupport.h"

#include <Shell/ReaderWindow.h>
#include <Shell/ReaderWindowContent.h>
#include <Shell/ReaderWindowGitHub.h>
#include <Shell/ReaderWindowServices.h>
#include <Shell/ReaderWindowSheets.h>
#include <Shell/ShellCommands.h>
#include <Shell/ShellContext.h>

#include "NoLaunchSheets.h"

#include <DocumentView/DocumentDetail.h>
#include <FileCommands/StoreFileCommandLibrary.h>
#include <GitHubKit/GitHubAccount.h>
#include <HistoryKit/HistoryStore.h>
#include <LibraryBrowser/GitHubBrowserView.h>
#include <ProjectKit/LocalProjectStore.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace ostrel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* const repoBody = R"({"name":"notes","owner":{"login":"octo"},"private":false,"default_branch":"main"})";
// The tree is a flat list of full paths. Each sha comes back as the ETag of that file's contents
// reply: "1" for README.md, "3" for docs/Guide.md.
const char* const treeBody = R"({"sha":"t","truncated":false,"tree":[
    {"path":"README.md","type":"blob","sha":"1","size":10},
    {"path":"docs/Guide.md","type":"blob","sha":"3","size":10}]})";

// Searches depth first, the widget itself before its children, and compares the whole label text,
// so "README" would not find "README.md". Visibility plays no part.
bool showsText(GtkWidget* widget, const char* text)
{
    if (GTK_IS_LABEL(widget) && g_strcmp0(gtk_label_get_text(GTK_LABEL(widget)), text) == 0)
        return true;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (showsText(child, text))
            return true;
    }
    return false;
}

// GTK returns null for an index past the last row, which ends the loop. The first matching row
// wins; the list still owns it.
GtkListBoxRow* rowShowing(GtkListBox* list, const char* text)
{
    for (int index = 0; auto* row = gtk_list_box_get_row_at_index(list, index); ++index) {
        if (showsText(GTK_WIDGET(row), text))
            return row;
    }
    return nullptr;
}

// A reader window over the real model whose GitHub account talks to a stand-in API.
struct ReaderWindowGitHubView : ostrel::testing::ReaderWindowFixture {
    ReaderWindowGitHubView()
    {
        fake.onJSON("/repos/octo/notes", repoBody);
        // The path ends in main because repoBody gives that as the default branch; change one and
        // the other must follow.
        fake.onJSON("/repos/octo/notes/git/trees/main?recursive=1", treeBody);
        fake.on("/repos/octo/notes/contents/README.md", ostrel::testing::reply(200, { { "ETag", "\"1\"" } }, "# Notes\n\nRead from the repository.\n"));
        fake.on("/repos/octo/notes/contents/docs/Guide.md", ostrel::testing::reply(200, { { "ETag", "\"3\"" } }, "# Guide\n"));
        GitHubClientOptions options;
        options.apiHost = fake.host();
        // Only the account is set here, as start() adds the store and history to the same struct.
        AppModel::Injected injected;
        injected.github = std::make_shared<GitHubAccount>(GitHubAccount::defaultTokenStore(services.secrets),
            ResponseCache(services.folder / "GitHub"), session, services.settings, services.pool, options);
        // start() registers the factory that openReader() relies on, so the order is fixed.
        start("org.ostrelmd.ReaderWindowGitHubViewTests", std::move(injected));
        reader = &openReader();
    }
    // The account talks through `session`, which goes before the fixture's model would.
    ~ReaderWindowGitHubView() override { stop(); }

    ReaderWindowController& controller() { return *reader->controller(); }
    // Null while no sheet is up. Ask again after each wait instead of keeping the pointer, because
    // the sheet goes away once a file has opened.
    GitHubBrowserView* browser() { return reader->content()->sheets().github().browser(); }
    DocumentDetail& pane() { return reader->content()->pane(); }

    bool until(const std::function<bool()>& done)
    {
        return MainLoop::runUntil(done, 1000000, std::chrono::seconds(20));
    }
    bool remoteShown(const std::string& path)
    {
        // isRemote() is tested first because the path is read through location.remote, which only
        // a remote document is sure to have.
        return until([&] {
            const auto& state = pane().state.get();
            return state.isRemote() && state.location.remote->path == path;
        });
    }
    // Gives the Markdown source as fetched, not the rendered text, so the heading keeps its "# ".
    std::string shownText() const
    {
        const auto& bytes = reader->content()->pane().remoteBytes;
        return std::string(bytes.begin(), bytes.end());
    }

    ostrel::testing::FakeGitHub fake;
    // Declared after `fake` because its options read the server's CA file; members are destroyed
    // in reverse, so the session also goes first.
    HttpClient session { HttpClientOptions { fake.server.caFile() } };
    ReaderWindow* reader = nullptr;
};

TEST_F(ReaderWindowGitHubView, AFilePickedInTheSheetIsShownAsAGitHubDocument)
{
    EXPECT_EQ(browser(), nullptr);
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(reader->window()), "win.open-from-github", nullptr));
    ASSERT_NE(browser(), nullptr);
    EXPECT_TRUE(controller().githubShown().get());

    gtk_editable_set_text(browser()->entryField(), "octo/notes");
    g_signal_emit_by_name(browser()->openButton(), "clicked");
    // page() is null until the entry has been accepted, and the file list is complete only when
    // loading has ended, so both are awaited.
    ASSERT_TRUE(until([&] { return browser()->page() && !browser()->page()->model().loading(); }));
    auto* list = browser()->page()->filesList();
    auto* readme = rowShowing(list, "README.md");
    ASSERT_NE(readme, nullptr);
    g_signal_emit_by_name(list, "row-activated", readme);

    ASSERT_TRUE(remoteShown("README.md"));
    auto selected = controller().selectedDocument();
    ASSERT_TRUE(selected);
    EXPECT_EQ(store->remoteFile(*selected)->path, "README.md");
    EXPECT_EQ(shownText(), "# Notes\n\nRead from the repository.\n");
    // The document can appear before the sheet has gone, hence a second wait. From here `list` and
    // `readme` must not be used, since they belonged to the sheet.
    ASSERT_TRUE(until([&] { return !browser(); })) << "the sheet closed";
    EXPECT_FALSE(controller().githubShown().get());
    EXPECT_EQ(reader->content()->detailPage(), "document");
}

TEST_F(ReaderWindowGitHubView, AStartPlaceIsOpenedOnceAndDoneClosesTheSheet)
{
    controller().openGitHub(RepoTarget { "octo", "notes", std::nullopt, "docs/Guide.md" });
    ASSERT_TRUE(remoteShown("docs/Guide.md"));
    ASSERT_TRUE(until([&] { return !browser(); }));
    EXPECT_FALSE(controller().githubShown().get());
    // With the start place cleared, the next opening begins at the root; the null page() below
    // confirms it.
    EXPECT_EQ(controller().githubStart().get(), std::nullopt);

    // The File menu's command then opens the root page, and Done closes it with nothing opened.
    auto shown = controller().selectedDocument();
    EXPECT_TRUE(gtk_widget_activate_action(GTK_WIDGET(reader->window()), "win.open-from-github", nullptr));
    ASSERT_NE(browser(), nullptr);
    EXPECT_EQ(browser()->page(), nullptr);
    g_signal_emit_by_name(browser()->doneButton(), "clicked");
    ASSERT_TRUE(until([&] { return !browser(); }));
    EXPECT_FALSE(controller().githubShown().get());
    EXPECT_EQ(controller().selectedDocument(), shown);

    // A repository that cannot be read leaves the window as it was.
    fake.on("/repos/octo/gone", ostrel::testing::reply(404, {}, R"({"message":"Not Found"})"));
    controller().openGitHub(RepoTarget { "octo", "gone", std::nullopt, "README.md" });
    ASSERT_NE(browser(), nullptr);
    // Loading ends on failure too, so this wait finishes for the 404 and the error is read from a
    // page that is still there.
    ASSERT_TRUE(until([&] { return browser()->page() && !browser()->page()->model().loading(); }));
    EXPECT_TRUE(browser()->page()->model().error());
    EXPECT_EQ(controller().selectedDocument(), shown);
}

}
}
