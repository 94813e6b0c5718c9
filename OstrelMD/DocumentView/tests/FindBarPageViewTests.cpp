/*
 * Runs the find bar against a real web page, to check that the matches it reports are those the
 * page holds and highlights. The bar and the page share one window; a query typed in the field
 * goes through the session to the page's controller, and the result comes back to the session and
 * the bar's label. The pause after typing runs on a virtual clock, while the page answers in real
 * time, so its answers are waited for.
 */
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/FindBarView.h>
#include <PlatformKitTesting/MainLoopRun.h>
#include <DocumentView/ReaderControllerReader.h>

#include <PlatformKitTesting/TemporaryFolder.h>
#include <RenderKit/ReaderController.h>
#include <RenderKit/ReaderWebView.h>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// How long the page gets to answer here: generous, for a machine busy with other tests.
constexpr std::chrono::seconds pageWait { 90 };

bool waitFor(const std::function<bool()>& done)
{
    return testing::iterateMainLoopUntil(done, pageWait);
}

template<class T>
T run(Task<T> task)
{
    return testing::runOnMainLoop(std::move(task), pageWait);
}

class FindBarPageTest : public ::testing::Test {
protected:
    FindBarPageTest()
    {
        box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_append(GTK_BOX(box), bar.widget());
        gtk_widget_set_vexpand(page.widget(), TRUE);
        gtk_box_append(GTK_BOX(box), page.widget());
        window = std::make_unique<ToolWindow>(box, 800, 600);
        // The page loads on its own time, and the tests present a document as soon as this
        // constructor returns.
        EXPECT_TRUE(waitFor([&] { return page.controller().isReady(); }));
    }

    // How often the page's own text holds `query`, ignoring case.
    int countInPage(const std::string& query)
    {
        nlohmann::json arguments = { { "query", query } };
        // Matches are counted without overlap, as the scan goes on behind the one just found. The
        // query must not be empty: the position would then never advance and the loop would not
        // end.
        auto found = run(page.controller().runInPage(
            "const text = document.body.innerText.toLowerCase(); let count = 0, at = 0;"
            "const needle = query.toLowerCase();"
            "while ((at = text.indexOf(needle, at)) >= 0) { count++; at += needle.length; } return count;",
            arguments));
        return found.is_number() ? found.get<int>() : -1;
    }

    // Members are built in this order and destroyed in reverse, so the toolkit is there before the
    // widgets and outlives them.
    Toolkit toolkit;
    TemporaryFolder docs;
    VirtualClock clock;
    ReaderWebView page;
    ReaderControllerReader reader { page.controller() };
    ReaderSession session { reader };
    FindBarView bar { session, clock };
    GtkWidget* box = nullptr;
    std::unique_ptr<ToolWindow> window;
};

TEST_F(FindBarPageTest, CountsAndStepsAgreeWithThePage)
{
    std::string markdown = "# Find fixture\n\nThe reader finds words. Reader, READER and reader.\n\n";
    for (int section = 0; section < 5; ++section)
        markdown += "## Part " + std::to_string(section) + "\n\nA paragraph for the reader to find.\n\n";
    run(page.controller().present({ markdown, "doc", docs / "doc.md" }));

    for (const char* query : { "reader", "paragraph", "absent words" }) {
        SCOPED_TRACE(query);
        // Without this reset, the previous query's result could satisfy the wait below before the
        // new search has run.
        session.findResult.set(FindResult::none());
        gtk_editable_set_text(GTK_EDITABLE(bar.field()), query);
        tick(clock, 150ms);
        // In the Markdown, "reader" stands four times in the opening paragraph and once in each of
        // the five parts: 4 + 5 = 9.
        const int expected = countInPage(query);
        ASSERT_TRUE(waitFor([&] { return session.findResult.get().count == expected; }));
        // The page highlights exactly those matches, and no earlier ones.
        EXPECT_EQ(run(page.controller().runInPage("return document.querySelectorAll('mark.find-match').length;", nlohmann::json::object())),
            expected);
        if (expected == 0) {
            EXPECT_STREQ(gtk_label_get_text(bar.status()), "No matches");
            continue;
        }
        EXPECT_STREQ(gtk_label_get_text(bar.status()), ("1 of " + std::to_string(expected)).c_str());
        g_signal_emit_by_name(bar.nextButton(), "clicked");
        // The index counts from zero while the label counts from one, so index 1 reads "2 of 9".
        ASSERT_TRUE(waitFor([&] { return session.findResult.get().index == 1; }));
        EXPECT_STREQ(gtk_label_get_text(bar.status()), ("2 of " + std::to_string(expected)).c_str());
    }
    ToolWindow::save(box, "find-bar-page");
}

}
}
