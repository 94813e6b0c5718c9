#include "../../AppModel/tests/AppModelTestSupport.h"
#include "ReaderToolsViewTestSupport.h"

#include <DocumentView/OutlinePanelView.h>

#include <ProjectKit/LocalProjectStore.h>
#include <RenderKit/ReaderEvent.h>

#include <algorithm>
#include <fstream>

namespace ostrel {
namespace {

using namespace testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class OutlinePanelViewTest : public ::testing::Test {
protected:
    OutlinePanelViewTest()
    {
        fs::create_directories(root);
        store->addRoot(root);
        AppModel::Injected injected;
        injected.store = store;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        OutlinePanelView::Actions actions;
        actions.navigate = [this](const Uuid& pointer) { navigated.push_back(pointer); };
        actions.onSelect = [this] { ++selects; };
        panel = std::make_unique<OutlinePanelView>(session, *model, services.clock, actions);
        window = std::make_unique<ToolWindow>(panel->widget(), 280, 420);
    }
    ~OutlinePanelViewTest() override
    {
        window.reset();
        panel.reset();
    }

    Uuid add(const std::string& name, std::string_view content)
    {
        std::ofstream(root / name, std::ios::binary) << content;
        return store->pointerID(root / name);
    }
    // The reader's outline, told while the panel's document is shown.
    void outline(std::vector<RenderedHeading> headings)
    {
        session.handle(ReaderEvent { ReaderEvent::Outline { std::move(headings) } }, panel->backlinks().pointer());
    }
    bool waitForBacklinks()
    {
        return services.clock.runUntil([&] { return panel->backlinks().isCurrent(); }, 5s);
    }

    Toolkit toolkit;
    ModelServices services;
    fs::path root = services.folder / "library";
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    std::unique_ptr<AppModel> model;
    SearchingReader reader;
    ReaderSession session { reader };
    std::vector<Uuid> navigated;
    int selects = 0;
    std::unique_ptr<OutlinePanelView> panel;
    std::unique_ptr<ToolWindow> window;
};

TEST_F(OutlinePanelViewTest, NoDocumentShowsOnlyTheNote)
{
    EXPECT_EQ(panel->visiblePage(), "none");
    EXPECT_TRUE(panel->rowTexts().empty());
}

TEST_F(OutlinePanelViewTest, HeadingsFollowTheReaderAndAChoiceScrollsIt)
{
    auto a = add("a.md", "# Guide\n");
    panel->setPointer(a);
    EXPECT_EQ(panel->visiblePage(), "outline");
    EXPECT_EQ(panel->rowTexts(), (std::vector<std::string> { "Contents", "…", "Backlinks", "…" }))
        << "no outline told yet";

    outline({ { 1, "Guide", "guide", 0 }, { 2, "Usage", "usage", 4 }, { 3, "", "flags", 9 }, { 5, "Deep", "deep", 12 } });
    ASSERT_TRUE(waitForBacklinks());
    EXPECT_EQ(panel->rowTexts(),
        (std::vector<std::string> { "Contents", "Guide", "Usage", "Untitled", "Backlinks", "No other document links here." }));
    EXPECT_EQ(panel->selectedHeading(), "guide");

    session.handle(ReaderEvent { ReaderEvent::Anchor { ReaderAnchor { 10, 0 } } });
    EXPECT_EQ(panel->selectedHeading(), "flags");
    ToolWindow::save(panel->widget(), "outline");

    // The user picks "Usage": the host hears at once and the reader scrolls to its line.
    auto* row = gtk_list_box_get_row_at_index(panel->list(), 2);
    gtk_list_box_select_row(panel->list(), row);
    MainLoop::runPending();
    EXPECT_EQ(selects, 1);
    ASSERT_FALSE(reader.scrolls.empty());
    EXPECT_EQ(reader.scrolls.back().line, 4);
    EXPECT_EQ(panel->selectedHeading(), "usage");
}

// Reading on far down a long document, the marked row comes into the list's shown part; a person
// scrolling the list elsewhere is not pulled back while they do.
TEST_F(OutlinePanelViewTest, TheMarkedRowIsKeptInSightAsTheReaderMovesOn)
{
    auto a = add("a.md", "# Long\n");
    panel->setPointer(a);
    std::vector<RenderedHeading> headings;
    for (int number = 0; number < 80; ++number)
        headings.push_back({ 2, "Part " + std::to_string(number), "part-" + std::to_string(number), number * 10 });
    outline(headings);
    ToolWindow::settle();
    auto* adjustment = gtk_scrolled_window_get_vadjustment(panel->scroller());
    auto shown = [&](const std::string& id) {
        auto* row = gtk_list_box_get_selected_row(panel->list());
        graphene_rect_t bounds;
        if (!row || panel->selectedHeading() != id || !gtk_widget_compute_bounds(GTK_WIDGET(row), GTK_WIDGET(panel->list()), &bounds))
            return false;
        const double top = gtk_adjustment_get_value(adjustment);
        return bounds.origin.y >= top && bounds.origin.y + bounds.size.height <= top + gtk_adjustment_get_page_size(adjustment);
    };
    auto readAt = [&](int line) {
        session.handle(ReaderEvent { ReaderEvent::Anchor { ReaderAnchor { line, 0 } } });
        ToolWindow::settle();
    };
    // The list moves at the frames after the marking.
    auto comesInSight = [&](const std::string& id) {
        for (int round = 0; round < 50 && !shown(id); ++round)
            ToolWindow::settle();
        return shown(id);
    };
    ASSERT_GT(gtk_adjustment_get_upper(adjustment), 2 * gtk_adjustment_get_page_size(adjustment)) << "the outline is longer than the list";

    readAt(605);
    EXPECT_TRUE(comesInSight("part-60")) << "the row is at " << gtk_adjustment_get_value(adjustment);
    readAt(55);
    EXPECT_TRUE(comesInSight("part-5")) << "back up: the row is at " << gtk_adjustment_get_value(adjustment);

    // A person scrolls the list to its end and reads on a little meanwhile: the list stays theirs.
    panel->follow().personScrolled();
    gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment));
    const double theirs = gtk_adjustment_get_value(adjustment);
    readAt(305);
    for (int round = 0; round < 5; ++round)
        ToolWindow::settle();
    EXPECT_EQ(panel->selectedHeading(), "part-30");
    EXPECT_EQ(gtk_adjustment_get_value(adjustment), theirs);
    // Later, reading on follows again.
    services.clock.advance(OutlineFollow::personHold);
    readAt(405);
    EXPECT_TRUE(comesInSight("part-40"));
}

// The reader keeps its page while the window shows the library and tells nothing again for the
// same document; another document's outline is never shown as this one's.
TEST_F(OutlinePanelViewTest, TheOutlineStaysWithTheDocumentItWasToldFor)
{
    auto crane = add("crane.md", "# Crane\n");
    auto plain = add("plain.md", "no headings\n");
    auto contents = [&] {
        auto texts = panel->rowTexts();
        auto backlinks = std::ranges::find(texts, "Backlinks");
        return std::vector<std::string>(texts.begin(), backlinks);
    };
    using Texts = std::vector<std::string>;

    panel->setPointer(crane);
    outline({ { 1, "Crane", "crane", 0 } });
    EXPECT_EQ(contents(), (Texts { "Contents", "Crane" }));

    // The library shows; the same document comes back with nothing told again.
    session.reset();
    panel->setPointer(std::nullopt);
    EXPECT_EQ(panel->visiblePage(), "none");
    panel->setPointer(crane);
    EXPECT_EQ(contents(), (Texts { "Contents", "Crane" }));

    // Another document waits for its own outline, then says it has none.
    panel->setPointer(plain);
    EXPECT_EQ(contents(), (Texts { "Contents", "…" }));
    outline({});
    EXPECT_EQ(contents(), (Texts { "Contents", "No headings in this document." }));

    // Back to crane.md while the reader still draws: plain.md's empty outline is not crane.md's.
    panel->setPointer(crane);
    EXPECT_EQ(contents(), (Texts { "Contents", "…" }));
}

TEST_F(OutlinePanelViewTest, AnOutlineOfTensOfThousandsOfHeadingsIsCutWithANote)
{
    auto a = add("a.md", "# Many\n");
    panel->setPointer(a);
    std::vector<RenderedHeading> headings;
    for (int line = 0; line < 30000; ++line)
        headings.push_back({ 2, "Section " + std::to_string(line), "s" + std::to_string(line), line });
    outline(std::move(headings));
    // The rows come a batch a frame, the first ones at once, between the note and the backlinks
    // already in place; the heading marked meanwhile far down is marked once its row is built.
    ASSERT_TRUE(panel->building());
    auto first = panel->rowTexts();
    ASSERT_GT(first.size(), OutlinePanelView::firstHeadingRows + 1);
    ASSERT_LT(first.size(), outlineRowLimit + 1);
    EXPECT_EQ(first[OutlinePanelView::firstHeadingRows], "Section " + std::to_string(OutlinePanelView::firstHeadingRows - 1));
    EXPECT_NE(std::ranges::find(first, moreHeadingsNote(30000 - outlineRowLimit)), first.end());
    EXPECT_NE(std::ranges::find(first, "Backlinks"), first.end());
    session.handle(ReaderEvent { ReaderEvent::Anchor { ReaderAnchor { 900, 0 } } });
    EXPECT_FALSE(panel->selectedHeading());
    ASSERT_TRUE(MainLoop::runUntil([&] { return !panel->building(); }));
    EXPECT_EQ(panel->selectedHeading(), "s900");
    auto texts = panel->rowTexts();
    ASSERT_GT(texts.size(), outlineRowLimit + 1);
    for (std::size_t index = 1; index <= outlineRowLimit; ++index)
        ASSERT_EQ(texts[index], "Section " + std::to_string(index - 1));
    EXPECT_EQ(texts[outlineRowLimit], "Section " + std::to_string(outlineRowLimit - 1));
    EXPECT_EQ(texts[outlineRowLimit + 1], moreHeadingsNote(30000 - outlineRowLimit));
    EXPECT_EQ(moreHeadingsNote(29000), "29000 more headings are not listed.");
    EXPECT_EQ(moreHeadingsNote(1), "1 more heading is not listed.");

    // Typing above them moves every heading a line down: the rows, which show no lines, stay as
    // they are; a change to what they show, or to how many are not listed, builds them again.
    auto* firstRow = gtk_list_box_get_row_at_index(panel->list(), 1);
    std::vector<RenderedHeading> moved = session.headings.get();
    for (auto& heading : moved)
        ++heading.line;
    outline(moved);
    EXPECT_EQ(gtk_list_box_get_row_at_index(panel->list(), 1), firstRow);
    EXPECT_EQ(panel->rowTexts(), texts);
    auto builtTexts = [&] {
        EXPECT_TRUE(MainLoop::runUntil([&] { return !panel->building(); }));
        return panel->rowTexts();
    };
    moved.push_back({ 2, "Section at the end", "end", 40000 });
    outline(moved);
    EXPECT_EQ(builtTexts()[outlineRowLimit + 1], moreHeadingsNote(30001 - outlineRowLimit));
    moved.front().text = "Renamed";
    outline(moved);
    EXPECT_EQ(builtTexts()[1], "Renamed");
}

// Read past the listed headings, no row is marked: none is the heading read, and the outline the
// page tells again after the next render (typing at the end) does not mark the first one. Back
// among the listed ones, the heading read there is marked again.
TEST_F(OutlinePanelViewTest, ReadPastTheListedHeadingsNoRowIsMarked)
{
    auto a = add("a.md", "# Big\n");
    panel->setPointer(a);
    const int parts = static_cast<int>(outlineRowLimit) + 200;
    std::vector<RenderedHeading> headings { { 1, "Big", "big", 0 } };
    for (int number = 0; number < parts; ++number)
        headings.push_back({ 2, "Part " + std::to_string(number), "part-" + std::to_string(number), 2 + number * 4 });
    outline(headings);
    ASSERT_TRUE(MainLoop::runUntil([&] { return !panel->building(); }));
    auto readAt = [&](int line) {
        session.handle(ReaderEvent { ReaderEvent::Anchor { ReaderAnchor { line, 0 } } }, a);
        MainLoop::runPending();
    };
    EXPECT_EQ(panel->selectedHeading(), "big");

    readAt(2 + (parts - 1) * 4 + 1);
    EXPECT_EQ(session.currentHeadingID.get(), "part-" + std::to_string(parts - 1));
    EXPECT_FALSE(panel->selectedHeading());
    headings.back().text = "Part at the end, typed";
    outline(headings);
    MainLoop::runUntil([&] { return !panel->building(); });
    EXPECT_FALSE(panel->selectedHeading()) << "marked " << panel->selectedHeading().value_or("");

    readAt(2 + 997 * 4 + 1);
    EXPECT_EQ(panel->selectedHeading(), "part-997");
    readAt(2 + 1100 * 4);
    EXPECT_FALSE(panel->selectedHeading());
}

TEST_F(OutlinePanelViewTest, ABacklinkOpensInTheWindowAndIsNeverSelected)
{
    auto target = add("target.md", "# Target\n");
    auto linking = add("linking.md", "[t](target.md)\n");
    // The panel lists the library's Home scope: put both in a project.
    auto project = store->createProject("Notes");
    store->addFile(root / "target.md", std::nullopt, project, std::nullopt);
    store->addFile(root / "linking.md", std::nullopt, project, std::nullopt);
    model->reloadProjects();

    panel->setPointer(target);
    ASSERT_TRUE(waitForBacklinks());
    ToolWindow::settle();
    auto texts = panel->rowTexts();
    ASSERT_EQ(texts.back(), "linking.md");
    ToolWindow::save(panel->widget(), "outline-backlinks");
    ASSERT_TRUE(panel->activateRow("linking.md"));
    MainLoop::runPending();
    EXPECT_EQ(navigated, (std::vector<Uuid> { linking }));
    EXPECT_EQ(selects, 1);
    EXPECT_FALSE(panel->selectedHeading());

    // The window comes back to the front and the same answer comes again: the rows stay as they
    // are. Another document linking here is added to the section, below the same headings.
    auto* contents = gtk_list_box_get_row_at_index(panel->list(), 0);
    auto* backlink = gtk_list_box_get_row_at_index(panel->list(), int(texts.size()) - 1);
    int answers = 0;
    auto counting = panel->backlinks().answer().observe([&](const BacklinksModel::Answer&) { ++answers; });
    panel->backlinks().sceneBecameActive();
    ASSERT_TRUE(services.clock.runUntil([&] { return answers == 1; }, 5s));
    EXPECT_EQ(gtk_list_box_get_row_at_index(panel->list(), 0), contents);
    EXPECT_EQ(gtk_list_box_get_row_at_index(panel->list(), int(texts.size()) - 1), backlink);
    EXPECT_EQ(panel->rowTexts(), texts);

    add("more.md", "[t](target.md)\n");
    store->addFile(root / "more.md", std::nullopt, project, std::nullopt);
    model->reloadProjects();
    panel->backlinks().sceneBecameActive();
    ASSERT_TRUE(services.clock.runUntil([&] { return answers == 2; }, 5s));
    EXPECT_EQ(gtk_list_box_get_row_at_index(panel->list(), 0), contents);
    auto withMore = texts;
    withMore.push_back("more.md");
    auto shown = panel->rowTexts();
    std::sort(shown.end() - 2, shown.end());
    EXPECT_EQ(shown, withMore);
}

}
}
