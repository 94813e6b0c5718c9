/*
 * Runs the document info panel, and the button that holds it in a popover, on a small Markdown
 * file written into the services' folder. Numbers arrive in the model after the view is built, so
 * tests run the clock until the model has them and then read the tiles by title.
 */
#include "../../AppModel/tests/AppModelTestSupport.h"
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/DocumentInfoButton.h>
#include <DocumentView/DocumentInfoView.h>

#include <fstream>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class DocumentInfoViewTest : public ::testing::Test {
protected:
    // The file is written even when a remote is given, so a remote model differs from a local one
    // only in its location.
    std::unique_ptr<DocumentInfoModel> make(std::optional<RepoFile> remote)
    {
        std::ofstream(services.folder / "notes.md") << text;
        DocumentInfoModel::Inputs inputs;
        inputs.location.pointerID = Uuid::random();
        inputs.location.url = services.folder / "notes.md";
        inputs.location.scopeURL = services.folder.path();
        inputs.location.remote = std::move(remote);
        // Two steps: the outer call copies the fixture's text as it is at that moment, and the
        // function it returns hands out that copy. A later change to the fixture's text reaches
        // only the next outer call.
        inputs.text = [this] { return [text = text] { return text; }; };
        return std::make_unique<DocumentInfoModel>(std::move(inputs), nullptr, services.pool);
    }

    Toolkit toolkit;
    ModelServices services;
    std::string text = "# Notes\n\nOne two three four.\n";
};

TEST_F(DocumentInfoViewTest, TilesShowTheCountsAndDates)
{
    auto model = make(std::nullopt);
    int opened = 0;
    DocumentInfoView view(*model, { [&] { ++opened; }, {} });
    ToolWindow window(view.widget(), 300, 360);
    // Nothing is worked out before the model opens: a pending count shows an ellipsis, a date not
    // yet known shows a word.
    EXPECT_EQ(view.value("Words"), "…");
    EXPECT_EQ(view.value("Created"), "Unknown");
    model->open();
    // Statistics and dates are separate values, so the wait needs both before any tile is
    // compared.
    ASSERT_TRUE(services.clock.runUntil([&] { return model->stats.get() && model->dates.get(); }, 0s));
    EXPECT_EQ(view.value("Words"), std::to_string(TextStatistics(text).words));
    EXPECT_EQ(view.value("Read Time"), "1 min");
    EXPECT_NE(view.value("Modified"), "Unknown");
    EXPECT_EQ(view.nameVersionButton(), nullptr);
    ASSERT_NE(view.historyButton(), nullptr);
    EXPECT_EQ(view.versionCount(), "");
    g_signal_emit_by_name(view.historyButton(), "clicked");
    EXPECT_EQ(opened, 1);
    ToolWindow::save(view.widget(), "document-info");
    model->close();
}

TEST_F(DocumentInfoViewTest, AGitHubFileHasANoteInsteadOfDates)
{
    RepoFile remote;
    remote.owner = "octo";
    remote.repo = "notes";
    remote.path = "README.md";
    auto model = make(remote);
    DocumentInfoView view(*model, {});
    EXPECT_EQ(view.datesNote(), "GitHub files have no dates on this device.");
    // Empty rather than "Unknown": a remote file has the note in place of a date.
    EXPECT_EQ(view.value("Created"), "");
    EXPECT_EQ(view.historyButton(), nullptr);
}

TEST_F(DocumentInfoViewTest, TheButtonWorksTheNumbersOutWhenThePopoverOpens)
{
    DocumentInfoModel::Inputs inputs;
    std::ofstream(services.folder / "notes.md") << text;
    inputs.location.pointerID = Uuid::random();
    inputs.location.url = services.folder / "notes.md";
    inputs.location.scopeURL = services.folder.path();
    int reads = 0;
    // Counts outer calls only, and captures the text by reference so that the words appended below
    // are in the second read.
    inputs.text = [&] {
        ++reads;
        return [text = text] { return text; };
    };
    DocumentInfoButton button(std::move(inputs), nullptr, services.pool, {});
    ToolWindow window(button.widget(), 320, 420);
    EXPECT_STREQ(gtk_widget_get_name(button.widget()), "document.info");
    EXPECT_STREQ(gtk_widget_get_tooltip_text(button.widget()), "Document Info");
    EXPECT_EQ(reads, 0);
    button.setShown(true);
    ASSERT_TRUE(services.clock.runUntil([&] { return button.model().stats.get().has_value(); }, 0s));
    EXPECT_TRUE(button.isShown());
    EXPECT_EQ(reads, 1);
    auto* labels = gtk_label_new("Labels");
    button.view().setLabelsRow(labels);
    EXPECT_EQ(gtk_widget_get_parent(labels), button.view().widget());

    text += "five six\n";
    button.setRevision(7);
    // Waits for the tile as well as the read, since the count goes up before the new number is
    // shown.
    ASSERT_TRUE(services.clock.runUntil([&] { return reads == 2 && button.view().value("Words") == std::to_string(TextStatistics(text).words); }, 0s));
    button.setShown(false);
    ToolWindow::settle();
    // Revision 7 came while the popover was open and made the second read; revision 8 comes after
    // it closed, so the count stays at 2.
    button.setRevision(8);
    EXPECT_EQ(reads, 2);
}

}
}
