/*
 * Runs whole label and folder journeys against a real model: documents are labelled through a menu
 * and a form, the Home list is filtered by the label, and a watched folder is added and scanned.
 * The filter holds label ids, which is why it outlives a renaming. Folder adding is asynchronous,
 * so that test has to drive the main loop until its results are in.
 */
#include "LabelTestSupport.h"

#include <Projects/AddFolder.h>
#include <Projects/FilterMenus.h>
#include <Projects/LabelsSubmenu.h>
#include <Projects/NewLabelForm.h>

#include <LibraryBrowser/AppModelLibrarySource.h>
#include <LibraryBrowser/LibraryQueries.h>
#include <LibraryBrowser/LibraryScope.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

// Sorted, so that the comparisons do not depend on the order in which the library lists documents.
std::vector<std::string> namesOf(const std::vector<LibraryDocument>& documents)
{
    std::vector<std::string> names;
    for (const auto& document : documents)
        names.push_back(document.name);
    std::sort(names.begin(), names.end());
    return names;
}

}

class LabelJourneyTest : public LabelModelTest {
protected:
    // Queries the model afresh on each call, so it can be used after an edit and as a polling
    // condition.
    std::vector<LibraryDocument> home()
    {
        AppModelLibrarySource source(model);
        return LibraryQueries(source).documents(LibraryScope::home());
    }
};

// Two documents get a new label from their menu, the list is filtered by it, the label is
// renamed, and the filter still shows the same documents under the new name.
TEST_F(LabelJourneyTest, FilterFollowsARenamedLabel)
{
    auto a = document("alpha.md");
    auto b = document("beta.md");
    auto c = document("gamma.md");
    project("Research", { a, b, c });

    auto menu = LabelsSubmenu { { a, b }, nullptr }.menu(model, &undo);
    // The last item is the one for a new label. It creates nothing itself but leaves a request
    // with both documents in the model, from which the form is then built.
    menu.children.back().action();
    ASSERT_TRUE(model.newLabel.get().item);
    NewLabelForm form(model, *model.newLabel.get().item);
    form.name = "Reading";
    form.create(&undo);
    endEvent();
    ASSERT_EQ(model.labels.get().size(), 1u);
    auto reading = model.labels.get()[0].id;

    std::set<Uuid> chosen;
    auto items = LabelFilterMenu { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } }.items(model.labels.get());
    items[0].action();
    EXPECT_EQ(namesOf(labels().documents(home(), chosen)), (std::vector<std::string> { "alpha.md", "beta.md" }));

    labels().renameLabel(reading, "Later", &undo);
    endEvent();
    // The menu is built again because the earlier items carry the title from before the renaming.
    items = LabelFilterMenu { chosen, [&](std::set<Uuid> value) { chosen = std::move(value); } }.items(model.labels.get());
    EXPECT_EQ(items[0].title, "Later");
    EXPECT_EQ(namesOf(labels().documents(home(), chosen)), (std::vector<std::string> { "alpha.md", "beta.md" }));
    EXPECT_EQ(labels().labelCounts().at(reading), 2);
}

// A folder added as watched shows its markdown files in Home once its first scan is in.
TEST_F(LabelJourneyTest, WatchedFolderShowsItsDocuments)
{
    files.write("Notes/one.md", "# One\n");
    files.write("Notes/deep/two.md", "# Two\n");
    files.write("Notes/skip.pdf", "x");
    std::optional<Outcome<std::optional<Uuid>>> outcome;
    startDetached(addFolder(model, files.path() / "Notes", std::nullopt, std::nullopt, FolderAddMode::watch, &undo),
        [&](Outcome<std::optional<Uuid>> result) { outcome.emplace(std::move(result)); });
    // The callback fills the outcome from the main loop, so the loop has to run here. The next
    // check then looks inside: a finished call could still hold no id.
    ASSERT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }, 1000000, std::chrono::seconds(30)));
    ASSERT_TRUE(outcome->value());
    // The outcome can arrive before the folder's first scan, hence a second wait. Its result is
    // not checked, because after a timeout the comparison below fails and shows the names that did
    // arrive.
    MainLoop::runUntil([&] { return home().size() >= 2; }, 1000000, std::chrono::seconds(30));
    EXPECT_EQ(namesOf(home()), (std::vector<std::string> { "one.md", "two.md" }));
}
