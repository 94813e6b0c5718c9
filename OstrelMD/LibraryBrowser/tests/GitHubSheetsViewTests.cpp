/*
 * Drives the GitHub browser, the sign-in sheet and the settings pane as GTK widgets: tests set
 * field texts, emit signals and read labels and rows. Requests go to a fake server through the
 * account that the fixture sets up, and answers arrive on the main loop, so a test pumps it before
 * it looks at a result. Choosing a file and closing the browser are reported through callbacks
 * into `opened` and `closed`. Closing comes later than the click that causes it, so tests wait for
 * it separately.
 */
#include "SidebarLibraryFixture.h"

#include <LibraryBrowser/GitHubBrowserView.h>
#include <LibraryBrowser/GitHubSettingsView.h>
#include <LibraryBrowser/GitHubSignInSheetView.h>

#include "../../../GitHubKit/tests/GitHubTestSupport.h"

#include <adwaita.h>

namespace ostrel {
namespace {

using testing::reply;

const char* const repoBody = R"({"name":"notes","owner":{"login":"octo"},"private":false,"default_branch":"main"})";
// One file at the root and one in a folder, so the filters "GUIDE" and "docs" each leave one row
// of two.
const char* const treeBody = R"({"sha":"t","truncated":false,"tree":[
    {"path":"README.md","type":"blob","sha":"1","size":10},
    {"path":"docs/Guide.md","type":"blob","sha":"3","size":10}]})";
const char* const reposBody = R"([
    {"name":"handbook","owner":{"login":"team"},"private":true,"default_branch":"main","description":"How we work"},
    {"name":"notes","owner":{"login":"octo"},"private":false,"default_branch":"main"}])";

// Walks the widget tree depth first and collects label texts in that order. It tests a label's own
// visible flag, so a label inside a hidden parent is still collected.
std::vector<std::string> visibleTexts(GtkWidget* widget)
{
    std::vector<std::string> found;
    if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget))
        found.emplace_back(gtk_label_get_text(GTK_LABEL(widget)));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        auto inner = visibleTexts(child);
        found.insert(found.end(), inner.begin(), inner.end());
    }
    return found;
}

// Compares whole label texts: "Guide.md" would not be found in a label that reads "docs/Guide.md".
bool shows(GtkWidget* widget, const std::string& text)
{
    auto found = visibleTexts(widget);
    return std::find(found.begin(), found.end(), text) != found.end();
}

// Hidden rows are counted as well, so the expected counts hold if filtering takes rows out of the
// list, not if it hides them. Call it again after a filter change, because old row pointers may be
// gone.
std::vector<GtkListBoxRow*> childRows(GtkListBox* list)
{
    std::vector<GtkListBoxRow*> found;
    for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)); child; child = gtk_widget_get_next_sibling(child))
        found.push_back(GTK_LIST_BOX_ROW(child));
    return found;
}

// Returns the first match, depth first, or null. A button whose content is an icon or a custom
// child has a null label, and comparing a string with null is undefined, so that is tested first.
GtkButton* findButton(GtkWidget* widget, const std::string& label)
{
    if (GTK_IS_BUTTON(widget) && gtk_button_get_label(GTK_BUTTON(widget)) && label == gtk_button_get_label(GTK_BUTTON(widget)))
        return GTK_BUTTON(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findButton(child, label))
            return found;
    }
    return nullptr;
}

// Adds a fake GitHub and a real window to the library fixture. The browser gets the account
// through the model, since `openBrowser` passes no account of its own.
class GitHubSheetsView : public testing::SidebarLibraryTest {
protected:
    void SetUp() override
    {
        // The base class goes first because the folder, secrets, settings and pool used below are
        // its `services`.
        SidebarLibraryTest::SetUp();
        std::filesystem::create_directories(services.folder / "cache");
        // Libadwaita has to be initialised before its widgets are made.
        adw_init();
        fake.onJSON("/user", R"({"login":"octocat"})", testing::rateLimitHeaders(5000, 4999, 1900000000));
        fake.onJSON("/repos/octo/notes", repoBody);
        // The query is part of the registered address. "main" in it is the `default_branch` of
        // `repoBody`, so the two must be changed together.
        fake.onJSON("/repos/octo/notes/git/trees/main?recursive=1", treeBody);
        fake.onJSON("/user/repos", reposBody);
        GitHubClientOptions options;
        options.apiHost = fake.host();
        // The account is in place before `startModel` runs, so the model can start with it.
        github = std::make_shared<GitHubAccount>(GitHubAccount::defaultTokenStore(services.secrets),
            ResponseCache(services.folder / "GitHub"), session, services.settings, services.pool, options);
        startModel();
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_present(window);
    }
    void TearDown() override
    {
        // The browser goes before the window it was opened on. Pending main loop work then runs
        // while the services still exist, before the base class takes them down.
        browser.reset();
        gtk_window_destroy(window);
        MainLoop::runPending();
        SidebarLibraryTest::TearDown();
    }

    void openBrowser(std::optional<RepoTarget> start = std::nullopt)
    {
        // A second call builds the new view before the old one is destroyed, and `opened` and
        // `closed` carry on from their earlier values.
        browser = std::make_unique<GitHubBrowserView>(window, *model, std::move(start),
            [this](const RepoFile& file) { opened.push_back(file.path); }, [this] { ++closed; });
    }
    bool pageLoaded()
    {
        // The page is tested for null first, because there is none while the root page shows.
        return MainLoop::runUntil([&] { return browser->page() && !browser->page()->model().loading(); }, 1000000, std::chrono::seconds(20));
    }
    // Returns as soon as the account is signed in. The sheet may still be open then, so callers
    // wait for it to close on their own. The newline at the end of the token must not reach the
    // store.
    bool signInThrough(GitHubSignInSheetView& sheet)
    {
        gtk_editable_set_text(sheet.tokenField(), "ghp_token\n");
        g_signal_emit_by_name(sheet.signInButton(), "clicked");
        return MainLoop::runUntil([&] { return github->isSignedIn(); }, 1000000, std::chrono::seconds(20));
    }

    // Declared before `session`, whose initialiser reads the server's CA file.
    testing::FakeGitHub fake;
    HttpClient session { HttpClientOptions { fake.server.caFile() } };
    GtkWindow* window = nullptr;
    std::unique_ptr<GitHubBrowserView> browser;
    std::vector<std::string> opened;
    int closed = 0;
};

TEST_F(GitHubSheetsView, TheEntryOpensARepositoryWhoseFilesOpen)
{
    openBrowser();
    // At the root there is nothing to go back to, and signed out, the offer to sign in stands
    // where the user's repositories would be.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser->backButton())));
    EXPECT_TRUE(gtk_widget_is_visible(GTK_WIDGET(browser->signInOffer())));
    EXPECT_FALSE(browser->yourRepos());

    gtk_editable_set_text(browser->entryField(), "   ");
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(browser->openButton())));
    // Return works although the button is disabled, and is the way to learn what the field
    // expects.
    g_signal_emit_by_name(browser->entryField(), "activate");
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(browser->entryErrorLabel())));
    EXPECT_STREQ(gtk_label_get_text(browser->entryErrorLabel()), "Enter owner/repo or a github.com link, such as octocat/Hello-World.");

    gtk_editable_set_text(browser->entryField(), "octo/notes");
    ASSERT_TRUE(gtk_widget_get_sensitive(GTK_WIDGET(browser->openButton())));
    g_signal_emit_by_name(browser->openButton(), "clicked");
    // Opening a valid entry clears the earlier message at once, before the page has loaded.
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(browser->entryErrorLabel())));
    ASSERT_TRUE(pageLoaded());
    auto& page = *browser->page();
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(browser->backButton())));
    EXPECT_TRUE(shows(page.widget(), "README.md"));
    EXPECT_EQ(childRows(page.filesList()).size(), 2u);

    // The filter ignores case and matches the path, so "GUIDE" leaves docs/Guide.md.
    gtk_editable_set_text(page.filterField(), "GUIDE");
    auto files = childRows(page.filesList());
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(shows(GTK_WIDGET(files[0]), "docs/Guide.md"));
    gtk_editable_set_text(page.filterField(), "nothing");
    EXPECT_STREQ(gtk_label_get_text(page.emptyLabel()), "No file matches \u201Cnothing\u201D.");
    // Clearing the filter brings both rows back; they are fetched again below instead of reusing
    // `files`.
    gtk_editable_set_text(page.filterField(), "");

    // Opening the repository remembered it: the root page lists it under "Recent".
    EXPECT_EQ(childRows(browser->recentList()).size(), 1u);
    auto all = childRows(page.filesList());
    auto guide = std::find_if(all.begin(), all.end(), [](GtkListBoxRow* row) { return shows(GTK_WIDGET(row), "docs/Guide.md"); });
    ASSERT_NE(guide, all.end());
    // The file is reported during the signal, so `opened` is checked without pumping the loop,
    // while closing needs the loop to run.
    g_signal_emit_by_name(page.filesList(), "row-activated", *guide);
    EXPECT_EQ(opened, (std::vector<std::string> { "docs/Guide.md" }));
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }));
}

TEST_F(GitHubSheetsView, AStartTargetOpensItsFileOrNarrowsTheList)
{
    // The path names a file in the tree, so it is opened without a click and the browser closes.
    // No branch is given, so the repository's default one is used.
    openBrowser(RepoTarget { "octo", "notes", std::nullopt, "docs/Guide.md" });
    ASSERT_TRUE(MainLoop::runUntil([&] { return closed == 1; }, 1000000, std::chrono::seconds(20)));
    EXPECT_EQ(opened, (std::vector<std::string> { "docs/Guide.md" }));

    // "docs" is a folder and not a file, so it becomes the filter text, and one of the two files
    // remains.
    openBrowser(RepoTarget { "octo", "notes", std::nullopt, "docs" });
    ASSERT_TRUE(pageLoaded());
    EXPECT_STREQ(gtk_editable_get_text(browser->page()->filterField()), "docs");
    EXPECT_EQ(childRows(browser->page()->filesList()).size(), 1u);
    g_signal_emit_by_name(browser->backButton(), "clicked");
    EXPECT_FALSE(browser->page());
}

TEST_F(GitHubSheetsView, FailuresShowTheirRowAndOnlyHttpsAuthorisation)
{
    fake.on("/repos/octo/gone", reply(404, {}, R"({"message":"Not Found"})"));
    // The address in this header decides whether the button appears: https gives one, the plain
    // http address of the next reply does not.
    fake.on("/repos/acme/private", reply(403, { { "X-GitHub-SSO", "required; url=https://github.com/orgs/acme/sso?authorization_request=1" } }));
    fake.on("/repos/acme/plain", reply(403, { { "X-GitHub-SSO", "required; url=http://github.com/orgs/acme/sso" } }));
    fake.on("/repos/octo/limited", reply(403, testing::rateLimitHeaders(60, 0, 1900000000), R"({"message":"rate limit"})"));
    openBrowser();
    struct Case {
        const char* entry;
        bool authorise;
    } cases[] = { { "octo/gone", false }, { "acme/private", true }, { "acme/plain", false }, { "octo/limited", false } };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.entry);
        // The entry field is used again without going back, so a new entry must replace the failed
        // page.
        gtk_editable_set_text(browser->entryField(), testCase.entry);
        g_signal_emit_by_name(browser->openButton(), "clicked");
        ASSERT_TRUE(pageLoaded());
        auto& page = *browser->page();
        ASSERT_TRUE(page.model().error());
        // The row has to show the model's own description, whatever its wording.
        EXPECT_TRUE(shows(page.errorArea(), page.model().error()->errorDescription()));
        EXPECT_EQ(findButton(page.errorArea(), "Authorise…") != nullptr, testCase.authorise);
        // A failed page hides its list, so an error is not mistaken for an empty repository.
        EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(page.filesList())));
    }
    // Few requests are left: the root page says so.
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(browser->rateLimitLabel())));
    // The 0 comes from the headers of the octo/limited reply. The time that follows is left out of
    // the comparison.
    EXPECT_TRUE(std::string(gtk_label_get_text(browser->rateLimitLabel())).starts_with("0 GitHub requests left until "));
}

TEST_F(GitHubSheetsView, SigningInListsTheUsersRepositoriesAndSigningOutOffersSignInAgain)
{
    openBrowser();
    g_signal_emit_by_name(browser->signInOffer(), "clicked");
    ASSERT_TRUE(browser->signInSheet());
    auto& sheet = *browser->signInSheet();
    // The token field is still empty, so there is nothing to sign in with.
    EXPECT_FALSE(gtk_widget_get_sensitive(GTK_WIDGET(sheet.signInButton())));
    ASSERT_TRUE(signInThrough(sheet));
    // `sheet` refers to an object that is gone after this wait, so it must not be used below.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !browser->signInSheet(); }));
    EXPECT_EQ(services.secrets.read("org.ostrelmd.OstrelMD.github", "token"), "ghp_token");

    // Signing in makes the list without reopening the browser, and its own request still has to
    // finish before the rows are read.
    ASSERT_TRUE(browser->yourRepos());
    EXPECT_FALSE(gtk_widget_is_visible(GTK_WIDGET(browser->signInOffer())));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !browser->yourRepos()->loading(); }, 1000000, std::chrono::seconds(20)));
    auto listed = childRows(browser->yourReposList());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_TRUE(shows(GTK_WIDGET(listed[0]), "team/handbook"));
    EXPECT_TRUE(shows(GTK_WIDGET(listed[0]), "How we work"));
    gtk_editable_set_text(browser->yourReposSearch(), "Hand");
    EXPECT_EQ(childRows(browser->yourReposList()).size(), 1u);
    gtk_editable_set_text(browser->yourReposSearch(), "zzz");
    EXPECT_STREQ(gtk_label_get_text(browser->yourReposEmpty()), "No repository matches.");
    // With the search cleared, index 1 is octo/notes again; under "Hand" there was a single row.
    gtk_editable_set_text(browser->yourReposSearch(), "");
    g_signal_emit_by_name(browser->yourReposList(), "row-activated", childRows(browser->yourReposList())[1]);
    ASSERT_TRUE(pageLoaded());
    EXPECT_EQ(browser->page()->model().title(), "octo/notes");

    bool done = false;
    bool signedOut = false;
    // The callback writes to locals by reference, so the test pumps the loop until `done` before
    // it goes on.
    startDetached(github->signOut(), [&](Outcome<void> outcome) {
        done = true;
        signedOut = outcome.hasValue();
    });
    ASSERT_TRUE(MainLoop::runUntil([&] { return done; }));
    ASSERT_TRUE(signedOut);
    EXPECT_FALSE(github->isSignedIn());
    // The open browser follows the account: the list goes away and the offer returns without a
    // click.
    EXPECT_FALSE(browser->yourRepos());
    EXPECT_TRUE(gtk_widget_is_visible(GTK_WIDGET(browser->signInOffer())));
}

TEST_F(GitHubSheetsView, TheSignInSheetShowsWhyAndCancelKeepsNothing)
{
    fake.on("/user", reply(401, {}, R"({"message":"Bad credentials"})"));
    int sheetClosed = 0;
    // The sheet is built on its own here, without a browser, so its closing is counted by a local.
    auto sheet = std::make_unique<GitHubSignInSheetView>(window, *github, services.pool, [&] { ++sheetClosed; });
    // `gtk_widget_is_visible` also asks the parents, while `gtk_widget_get_visible` reads the
    // widget's own flag alone.
    EXPECT_FALSE(gtk_widget_is_visible(GTK_WIDGET(sheet->errorLabel())));
    gtk_editable_set_text(sheet->tokenField(), "ghp_wrong");
    g_signal_emit_by_name(sheet->tokenField(), "activate");
    // While the check runs, the progress widget stands in for the button, which prevents a second
    // press.
    EXPECT_TRUE(gtk_widget_get_visible(sheet->progress()));
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(sheet->signInButton())));
    ASSERT_TRUE(MainLoop::runUntil([&] { return !sheet->model().checking(); }, 1000000, std::chrono::seconds(20)));
    EXPECT_TRUE(gtk_widget_is_visible(GTK_WIDGET(sheet->errorLabel())));
    EXPECT_STREQ(gtk_label_get_text(sheet->errorLabel()), "GitHub did not accept this token.");
    EXPECT_STREQ(gtk_editable_get_text(sheet->tokenField()), "ghp_wrong");

    // The 300 ms delay leaves time to cancel before the answer comes.
    fake.on("/user", reply(200, { { "Content-Type", "application/json" } }, R"({"login":"octocat"})", std::chrono::milliseconds(300)));
    g_signal_emit_by_name(sheet->signInButton(), "clicked");
    // Starting a new check removes the message of the last one.
    EXPECT_FALSE(gtk_widget_is_visible(GTK_WIDGET(sheet->errorLabel())));
    g_signal_emit_by_name(sheet->cancelButton(), "clicked");
    ASSERT_TRUE(MainLoop::runUntil([&] { return sheetClosed == 1; }));
    // Runs the loop past the delayed answer, which must neither sign in nor close the sheet again.
    MainLoop::runUntil([] { return false; }, 1000000, std::chrono::milliseconds(500));
    EXPECT_FALSE(github->isSignedIn());
    EXPECT_FALSE(services.secrets.read("org.ostrelmd.OstrelMD.github", "token"));
    EXPECT_EQ(sheetClosed, 1);
}

TEST_F(GitHubSheetsView, TheSettingsPaneSignsInAndOut)
{
    GitHubSettingsView pane(*github, services.pool);
    // Puts the pane into the window, so its widgets belong to a real toplevel when it opens the
    // sheet and the dialog.
    gtk_window_set_child(window, pane.widget());
    EXPECT_STREQ(gtk_label_get_text(pane.statusLabel()), "Public repositories open without signing in. Sign in with a token to read private ones.");
    EXPECT_STREQ(gtk_button_get_label(pane.actionButton()), "Sign In…");
    g_signal_emit_by_name(pane.actionButton(), "clicked");
    ASSERT_TRUE(pane.signInSheet());
    ASSERT_TRUE(signInThrough(*pane.signInSheet()));
    EXPECT_STREQ(gtk_label_get_text(pane.statusLabel()), "Signed in as octocat");
    EXPECT_STREQ(gtk_button_get_label(pane.actionButton()), "Sign Out…");
    // The labels change as soon as the account is signed in; the sheet closes afterwards, and the
    // next click should not meet it.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !pane.signInSheet(); }));

    g_signal_emit_by_name(pane.actionButton(), "clicked");
    ASSERT_TRUE(pane.confirmation());
    // The response names "cancel" and "signOut" must match those the dialog defines. After the
    // cancel, pending work runs so that a sign-out started by mistake would show.
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(pane.confirmation()), "cancel");
    MainLoop::runPending();
    EXPECT_TRUE(github->isSignedIn());

    // The keyring refuses: the pane says so and the account stays signed in.
    services.secrets.setFailure(SecretStoreErrorCode::failed);
    g_signal_emit_by_name(pane.actionButton(), "clicked");
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(pane.confirmation()), "signOut");
    // Waits for the busy flag, because a refused sign-out leaves `isSignedIn` as it was and gives
    // nothing else to wait for.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !pane.model().signingOut(); }, 1000000, std::chrono::seconds(20)));
    EXPECT_TRUE(github->isSignedIn());
    EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(pane.errorLabel())));
    EXPECT_STREQ(gtk_label_get_text(pane.errorLabel()), GitHubSettingsModel::signOutFailure);

    services.secrets.setFailure(std::nullopt);
    g_signal_emit_by_name(pane.actionButton(), "clicked");
    adw_message_dialog_response(ADW_MESSAGE_DIALOG(pane.confirmation()), "signOut");
    // This time the change of the account itself marks the end, and the button and the error label
    // must already have followed it.
    ASSERT_TRUE(MainLoop::runUntil([&] { return !github->isSignedIn(); }, 1000000, std::chrono::seconds(20)));
    EXPECT_STREQ(gtk_button_get_label(pane.actionButton()), "Sign In…");
    EXPECT_FALSE(gtk_widget_get_visible(GTK_WIDGET(pane.errorLabel())));
    EXPECT_FALSE(services.secrets.read("org.ostrelmd.OstrelMD.github", "token"));
}

}
}
