/*
 * Presents a sheet for browsing GitHub repositories, with a root page and one further page for
 * each entry of the browser model's path. Clicks and typing go to m_browser, whose changed
 * callback runs refreshEntry() and syncPages() to bring the widgets into line with the model. The
 * account's login, recent repositories and rate limit are observed separately and redraw their own
 * parts of the root page. The list of the user's repositories has a model that exists only while
 * someone is signed in. Callbacks hold a bare pointer to the view, so the destructor detaches them
 * before the widgets go.
 */
#include <LibraryBrowser/GitHubBrowserView.h>

#include "GitHubRows.h"
#include "RecentsTabView.h"
#include "SidebarWidgets.h"

#include <AppModel/AppModel.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/SignalLifetime.h>

namespace ostrel {

namespace {

// Rows respond to activation, so selection is off and no row stays highlighted after it has been
// opened.
GtkListBox* repoList(const char* label)
{
    auto* list = GTK_LIST_BOX(gtk_list_box_new());
    gtk_list_box_set_selection_mode(list, GTK_SELECTION_NONE);
    gtk_widget_add_css_class(GTK_WIDGET(list), "boxed-list");
    sidebar::setAccessibleLabel(GTK_WIDGET(list), label);
    return list;
}

// Rebuilds the list from nothing, one row per repository in the order given. The activation
// handlers rely on this: a row's index is the index of its repository in the vector last passed
// here.
void fillRepoList(GtkListBox* list, const std::vector<Repo>& repos)
{
    while (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(list)))
        gtk_list_box_remove(list, child);
    for (const auto& repo : repos) {
        // gtk_list_box_append would wrap a plain widget in a row by itself; the row is made here
        // so that it can carry the accessible label.
        GtkWidget* row = gtk_list_box_row_new();
        GtkWidget* content = makeRepoRow(repo);
        // The four setters share one signature, so the braced list deduces to a single function
        // pointer type.
        for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
            margin(content, 6);
        gtk_list_box_row_set_child(GTK_LIST_BOX_ROW(row), content);
        sidebar::setAccessibleLabel(row, repoAccessibleLabel(repo));
        gtk_list_box_append(list, row);
    }
}

// Both lists build their targets here, with the last two fields unset, so the same owner and name
// give the same target for syncPages() to compare.
RepoTarget targetOf(const Repo& repo)
{
    return RepoTarget { repo.owner, repo.name, std::nullopt, std::nullopt };
}

}

// The order matters: the root page creates the widgets that the refresh methods write to, the
// sheet must exist before its dismiss function can be handed out, and appear() runs last, when the
// callbacks and widgets it may reach are in place.
GitHubBrowserView::GitHubBrowserView(GtkWindow* parent, AppModel& model, std::optional<RepoTarget> start,
    std::function<void(const RepoFile&)> open, std::function<void()> closed)
    : m_model(model)
    , m_browser(std::move(start), std::move(open))
    , m_closed(std::move(closed))
{
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_widget_set_size_request(content, 520, 480);

    GtkWidget* header = gtk_center_box_new();
    for (auto margin : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start, &gtk_widget_set_margin_end })
        margin(header, 6);
    m_back = GTK_BUTTON(gtk_button_new_from_icon_name("go-previous-symbolic"));
    sidebar::setAccessibleLabel(GTK_WIDGET(m_back), "Back");
    gtk_widget_set_tooltip_text(GTK_WIDGET(m_back), "Back");
    gtk_center_box_set_start_widget(GTK_CENTER_BOX(header), GTK_WIDGET(m_back));
    m_title = GTK_LABEL(gtk_label_new(GitHubBrowserModel::title));
    gtk_widget_add_css_class(GTK_WIDGET(m_title), "heading");
    gtk_label_set_ellipsize(m_title, PANGO_ELLIPSIZE_MIDDLE);
    gtk_center_box_set_center_widget(GTK_CENTER_BOX(header), GTK_WIDGET(m_title));
    m_done = GTK_BUTTON(gtk_button_new_with_label("Done"));
    gtk_center_box_set_end_widget(GTK_CENTER_BOX(header), GTK_WIDGET(m_done));
    gtk_box_append(GTK_BOX(content), header);

    m_stack = GTK_STACK(gtk_stack_new());
    gtk_widget_set_vexpand(GTK_WIDGET(m_stack), TRUE);
    gtk_stack_add_named(m_stack, buildRootPage(), "root");
    gtk_box_append(GTK_BOX(content), GTK_WIDGET(m_stack));

    // The sheet's closing function holds this weak reference beside the bare pointer: once the
    // view and its m_alive are gone, lock() fails and the view is not touched.
    std::weak_ptr<bool> alive = m_alive;
    m_sheet = std::make_unique<AttachedSheet>(parent, content, [this, alive] {
        if (!alive.lock())
            return;
        // Emptying m_closed first means the owner is told at most once, and the function being run
        // is a local that survives even if the owner destroys this view from inside it.
        if (auto closed = std::exchange(m_closed, nullptr))
            closed();
    });
    gtk_window_set_title(m_sheet->window(), GitHubBrowserModel::title);
    m_browser.dismiss = m_sheet->dismissFunction();
    // The model says that something changed, not what. Both methods work from its current state,
    // so a call with nothing new leaves the pages as they are.
    m_browser.changed = [this] {
        refreshEntry();
        syncPages();
    };
    // Back touches no page itself; repository pages are added and removed in syncPages(), from the
    // model's path.
    connectForLifetime(m_back, "clicked", [this] { m_browser.pop(); });
    connectForLifetime(m_done, "clicked", [dismiss = m_sheet->dismissFunction()] { dismiss(); });

    auto& account = m_model.github();
    m_loginChanges = account.login().observe([this](const auto&) { refreshAccount(); });
    m_recentChanges = account.recentRepos().observe([this](const auto&) { refreshRecent(); });
    m_rateLimitChanges = account.rateLimit().observe([this](const auto& limit) { showRateLimitNote(m_rateLimit, limit); });
    // The first values are put on screen explicitly from here on, so nothing depends on observe()
    // reporting the value it starts with.
    showRateLimitNote(m_rateLimit, account.rateLimit().get());
    refreshEntry();
    refreshRecent();
    refreshAccount();
    syncPages();
    m_browser.appear();
}

// Sources of calls into the view are cut first: the three observers, then the browser model's
// callbacks. The objects that hold widgets or callbacks follow, and the sheet around them goes
// last.
GitHubBrowserView::~GitHubBrowserView()
{
    *m_alive = false;
    m_loginChanges.reset();
    m_recentChanges.reset();
    m_rateLimitChanges.reset();
    m_browser.changed = nullptr;
    m_browser.dismiss = nullptr;
    m_signIn.reset();
    m_pages.clear();
    m_yourRepos.reset();
    m_sheet.reset();
}

// Builds every section whatever the account's state and sets the widget members as it goes; the
// refresh methods then only fill, show or hide them. Returns the scroller, while the sections go
// into the box inside it.
GtkWidget* GitHubBrowserView::buildRootPage()
{
    GtkWidget* page = nullptr;
    GtkWidget* scroller = makeScrolledPage(&page);

    GtkWidget* entryRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), GitHubBrowserModel::entryPrompt);
    gtk_entry_set_input_hints(GTK_ENTRY(entry), GTK_INPUT_HINT_NO_SPELLCHECK);
    sidebar::setAccessibleLabel(entry, "Repository");
    gtk_widget_set_hexpand(entry, TRUE);
    m_entry = GTK_EDITABLE(entry);
    gtk_box_append(GTK_BOX(entryRow), entry);
    m_open = GTK_BUTTON(gtk_button_new_with_label("Open"));
    gtk_box_append(GTK_BOX(entryRow), GTK_WIDGET(m_open));
    gtk_box_append(GTK_BOX(page), entryRow);
    m_entryError = GTK_LABEL(gtk_label_new(nullptr));
    gtk_label_set_xalign(m_entryError, 0);
    gtk_label_set_wrap(m_entryError, TRUE);
    gtk_widget_add_css_class(GTK_WIDGET(m_entryError), "warning");
    gtk_widget_add_css_class(GTK_WIDGET(m_entryError), "caption");
    gtk_box_append(GTK_BOX(page), GTK_WIDGET(m_entryError));
    // The text is stored straight in the model, so refreshEntry() is called by hand to make the
    // Open button and the error follow each keystroke.
    connectForLifetime(m_entry, "changed", [this] {
        m_browser.entry = gtk_editable_get_text(m_entry);
        refreshEntry();
    });
    // Enter does not pass through the Open button, so openEntry() can be called with text that
    // canOpenEntry() refuses.
    connectForLifetime(entry, "activate", [this] { m_browser.openEntry(); });
    connectForLifetime(m_open, "clicked", [this] { m_browser.openEntry(); });

    m_recentSection = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_append(GTK_BOX(m_recentSection), sidebar::heading("Recent"));
    m_recent = repoList("Recent");
    // The index is looked up in the account's current list, which refreshRecent() mirrors row for
    // row. GTK gives -1 for a row that is in no list, hence the lower bound before the cast to an
    // unsigned type.
    sidebar::onRowActivated(m_recent, [this](GtkListBoxRow* row) {
        int index = gtk_list_box_row_get_index(row);
        const auto& repos = m_model.github().recentRepos().get();
        if (index >= 0 && static_cast<std::size_t>(index) < repos.size())
            m_browser.push(targetOf(repos[static_cast<std::size_t>(index)]));
    });
    gtk_box_append(GTK_BOX(m_recentSection), GTK_WIDGET(m_recent));
    gtk_box_append(GTK_BOX(page), m_recentSection);

    // This section and the signed-in one below are both built; refreshAccount() shows exactly one
    // of them.
    m_signedOutSection = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_set_margin_top(m_signedOutSection, 12);
    m_signInOffer = GTK_BUTTON(gtk_button_new_with_label(GitHubBrowserModel::signInOffer));
    gtk_widget_set_halign(GTK_WIDGET(m_signInOffer), GTK_ALIGN_START);
    connectForLifetime(m_signInOffer, "clicked", [this] { signIn(); });
    gtk_box_append(GTK_BOX(m_signedOutSection), GTK_WIDGET(m_signInOffer));
    gtk_box_append(GTK_BOX(m_signedOutSection), sidebar::dimLabel(GitHubBrowserModel::signInFooter, /*caption=*/true));
    gtk_box_append(GTK_BOX(page), m_signedOutSection);

    m_signedInSection = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_box_append(GTK_BOX(m_signedInSection), sidebar::heading("Your Repositories"));
    // The spinner is started once and keeps its state; refreshYourRepos() merely toggles its
    // visibility.
    m_yourReposSpinner = gtk_spinner_new();
    gtk_spinner_start(GTK_SPINNER(m_yourReposSpinner));
    sidebar::setAccessibleLabel(m_yourReposSpinner, "Loading");
    gtk_box_append(GTK_BOX(m_signedInSection), m_yourReposSpinner);
    // An empty slot, which refreshYourRepos() clears and, after a failed load, gives a new error
    // row.
    m_yourReposError = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_append(GTK_BOX(m_signedInSection), m_yourReposError);
    GtkWidget* search = gtk_search_entry_new();
    g_object_set(search, "placeholder-text", "Search your repositories", nullptr);
    sidebar::setAccessibleLabel(search, "Search your repositories");
    m_yourReposSearch = GTK_EDITABLE(search);
    gtk_box_append(GTK_BOX(m_signedInSection), search);
    // Without a model there is nothing to filter. Otherwise the new search text is applied at once
    // to what the model holds, with no new load() from here.
    connectForLifetime(m_yourReposSearch, "changed", [this] {
        if (!m_yourRepos)
            return;
        m_yourRepos->search = gtk_editable_get_text(m_yourReposSearch);
        refreshYourRepos();
    });
    m_yourReposList = repoList("Your Repositories");
    // Looks the row up in m_yourReposShown, the copy the rows were made from, not in the model.
    // With three matches listed, the last row has index 2 and opens m_yourReposShown[2], wherever
    // that repository stands in the full list.
    sidebar::onRowActivated(m_yourReposList, [this](GtkListBoxRow* row) {
        int index = gtk_list_box_row_get_index(row);
        if (index >= 0 && static_cast<std::size_t>(index) < m_yourReposShown.size())
            m_browser.push(targetOf(m_yourReposShown[static_cast<std::size_t>(index)]));
    });
    gtk_box_append(GTK_BOX(m_signedInSection), GTK_WIDGET(m_yourReposList));
    m_yourReposEmpty = GTK_LABEL(sidebar::dimLabel(""));
    gtk_box_append(GTK_BOX(m_signedInSection), GTK_WIDGET(m_yourReposEmpty));
    m_yourReposFooter = GTK_LABEL(sidebar::dimLabel("", /*caption=*/true));
    gtk_box_append(GTK_BOX(m_signedInSection), GTK_WIDGET(m_yourReposFooter));
    gtk_box_append(GTK_BOX(page), m_signedInSection);

    m_rateLimit = GTK_LABEL(sidebar::dimLabel(""));
    gtk_widget_set_margin_top(GTK_WIDGET(m_rateLimit), 12);
    gtk_box_append(GTK_BOX(page), GTK_WIDGET(m_rateLimit));
    return scroller;
}

// Reads the entry's state from the model and keeps none of its own, so it can run after any
// change. An absent error hides the label, which would otherwise leave a blank line.
void GitHubBrowserView::refreshEntry()
{
    gtk_widget_set_sensitive(GTK_WIDGET(m_open), m_browser.canOpenEntry());
    const auto& error = m_browser.entryError();
    // GTK copies the text, so the pointer need last only for this call.
    gtk_label_set_text(m_entryError, error ? error->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(m_entryError), error.has_value());
}

// The heading is inside the section, so an empty list hides both together.
void GitHubBrowserView::refreshRecent()
{
    const auto& repos = m_model.github().recentRepos().get();
    fillRepoList(m_recent, repos);
    gtk_widget_set_visible(m_recentSection, !repos.empty());
}

// Runs at the start and on every login change. Signing out drops the list's model, and signing in
// creates and loads a new one.
void GitHubBrowserView::refreshAccount()
{
    bool signedIn = m_model.github().isSignedIn();
    gtk_widget_set_visible(m_signedOutSection, !signedIn);
    gtk_widget_set_visible(m_signedInSection, signedIn);
    if (!signedIn) {
        // The old rows stay in the hidden section until the next sign-in refills the list.
        m_yourRepos.reset();
        return;
    }
    // A login change while already signed in keeps the loaded list and the search text.
    if (m_yourRepos)
        return;
    // The list loads afresh each time the section appears, as after signing in.
    m_yourRepos = std::make_unique<YourReposModel>(m_model.github(), m_model.services().pool);
    m_yourRepos->changed = [this] { refreshYourRepos(); };
    m_yourReposShown.clear();
    // Clearing a non-empty field emits "changed", whose handler writes to m_yourRepos and
    // refreshes; the new model must therefore exist by now.
    gtk_editable_set_text(m_yourReposSearch, "");
    m_yourRepos->load();
    // Shows the state after load() has been called, whether or not the model has reported a change
    // yet.
    refreshYourRepos();
}

// Draws one of three states: loading shows the spinner, a failure shows the error row, and
// otherwise the search field and the repositories or the text for an empty list appear. The footer
// is asked for in all three.
void GitHubBrowserView::refreshYourRepos()
{
    if (!m_yourRepos)
        return;
    const auto& repos = *m_yourRepos;
    bool loading = repos.loading();
    gtk_widget_set_visible(m_yourReposSpinner, loading);
    while (GtkWidget* child = gtk_widget_get_first_child(m_yourReposError))
        gtk_box_remove(GTK_BOX(m_yourReposError), child);
    if (!loading && repos.error())
        gtk_box_append(GTK_BOX(m_yourReposError), makeGitHubErrorRow(*repos.error()));
    bool listing = !loading && !repos.error();
    gtk_widget_set_visible(GTK_WIDGET(m_yourReposSearch), listing);
    // Rows and m_yourReposShown are replaced together, which keeps row indices valid for the
    // activation handler. While loading or after an error both become empty.
    m_yourReposShown = listing ? repos.listed() : std::vector<Repo> {};
    fillRepoList(m_yourReposList, m_yourReposShown);
    gtk_widget_set_visible(GTK_WIDGET(m_yourReposList), !m_yourReposShown.empty());
    auto empty = listing ? repos.emptyText() : std::nullopt;
    gtk_label_set_text(m_yourReposEmpty, empty ? empty->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(m_yourReposEmpty), empty.has_value());
    auto footer = repos.footer();
    gtk_label_set_text(m_yourReposFooter, footer ? footer->c_str() : "");
    gtk_widget_set_visible(GTK_WIDGET(m_yourReposFooter), footer.has_value());
}

// Keeps the leading pages that still match the path and rebuilds the rest. With pages A, B, C and
// the path A, D, kept is 1: C and B are removed, D is added as "page1" and shown. Going back from
// A, B, C to A, B keeps two pages and just drops C.
void GitHubBrowserView::syncPages()
{
    const auto& path = m_browser.path();
    std::size_t kept = 0;
    while (kept < m_pages.size() && kept < path.size() && m_pages[kept]->model().target() == path[kept])
        ++kept;
    // Removal comes before adding because names are reused: the old "page1" must leave the stack
    // before a new one enters.
    while (m_pages.size() > kept) {
        gtk_stack_remove(m_stack, m_pages.back()->widget());
        // A page may be answering from inside its own load; let that return first.
        MainLoop::post([page = std::shared_ptr<RepoFilesPageView>(std::move(m_pages.back()))] {});
        // The pointer at the back is already empty, as the posted closure owns the page. It is
        // held by a shared_ptr there because a closure that captured a unique_ptr could not be
        // copied.
        m_pages.pop_back();
    }
    for (std::size_t index = kept; index < path.size(); ++index) {
        auto page = std::make_unique<RepoFilesPageView>(m_model, path[index], [this](const RepoFile& file) { m_browser.pick(file); });
        gtk_stack_add_named(m_stack, page->widget(), ("page" + std::to_string(index)).c_str());
        m_pages.push_back(std::move(page));
    }
    if (m_pages.empty()) {
        gtk_stack_set_visible_child_name(m_stack, "root");
        gtk_label_set_text(m_title, GitHubBrowserModel::title);
    } else {
        // Earlier pages stay in the stack behind the last one, so Back reveals them as they were
        // left.
        gtk_stack_set_visible_child(m_stack, m_pages.back()->widget());
        gtk_label_set_text(m_title, m_pages.back()->model().title().c_str());
    }
    gtk_widget_set_visible(GTK_WIDGET(m_back), !m_pages.empty());
}

// Opens at most one sign-in sheet at a time. The closing callback carries no result; a changed
// login reaches the page through the observer that runs refreshAccount().
void GitHubBrowserView::signIn()
{
    if (m_signIn)
        return;
    std::weak_ptr<bool> alive = m_alive;
    m_signIn = std::make_unique<GitHubSignInSheetView>(window(), m_model.github(), m_model.services().pool, [this, alive] {
        if (!alive.lock())
            return;
        // The sheet is still running its own callback here, so destroying it waits for a later
        // turn of the main loop. The view may go in the meantime, hence the second check.
        MainLoop::post([this, alive] {
            if (alive.lock())
                m_signIn.reset();
        });
    });
}

}
