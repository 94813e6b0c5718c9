/*
 * These tests drive LabelsSection and NewLabelForm against a model prepared through the shared
 * fixture, with no widgets involved. Each test seeds labels, documents and projects, acts through
 * a menu item or a direct call, then reads the result back from the section's rows or from the
 * model. Edits are given the fixture's undo manager, and endEvent() runs after an edit and before
 * the test looks at the undo name or undoes it. Prompts reach the tests as callbacks that append
 * to vectors.
 */
#include "LabelTestSupport.h"

#include <Projects/IconSymbols.h>
#include <Projects/LabelsSection.h>
#include <Projects/NewLabelForm.h>

using namespace ostrel;
using namespace ostrel::testing;

namespace {

std::vector<std::string> rowNames(const std::vector<LabelsSection::Row>& rows)
{
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.name);
    return names;
}

}

class LabelsSectionTest : public LabelModelTest {
protected:
    // These three vectors are declared before the section whose callbacks write to them. Members
    // are built in declaration order and destroyed in reverse, so the vectors outlive the section.
    std::vector<std::string> renamed;
    std::vector<IconTarget> icons;
    std::vector<std::pair<std::string, std::int64_t>> confirmations;
    LabelsSection section { model,
        { [this](const LabelSummary& label) { renamed.push_back(label.name); },
            [this](const IconTarget& target) { icons.push_back(target); },
            [this](const LabelSummary& label, std::int64_t count) { confirmations.emplace_back(label.name, count); } },
        &undo };
};

TEST_F(LabelsSectionTest, RowsShowSymbolsAndCountsIncludingTags)
{
    EXPECT_TRUE(section.rows().empty());
    auto work = label("Work", TintChoice::green);
    auto recipes = label("Recipes");
    auto zzz = label("Zzz");
    // An explicit icon is set on Zzz alone. Work and Recipes get none, so their symbols in the
    // rows below come from the section itself.
    labels().setLabelIcon(zzz, "leaf", nullptr);
    auto a = document("a.md");
    auto b = document("b.md");
    auto c = document("c.md");
    project("P", { a, b, c });
    labels().addLabel(work, { a, b }, nullptr);
    // The tag is lower case while the label is "Work", and it still counts. Work is attached to a
    // and b directly and reaches c through the tag, which gives the row its count of 3.
    model.fileTags.set({ { c, { "work" } } });

    auto rows = section.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (LabelsSection::Row { work, "Work", "briefcase", "green", 3 }));
    EXPECT_EQ(rows[1].symbol, "fork.knife");
    EXPECT_EQ(rows[1].count, 0);
    EXPECT_EQ(rows[2].symbol, "leaf");
    (void)recipes;
}

TEST_F(LabelsSectionTest, MenuOpensPromptsAndRecolours)
{
    auto work = label("Work", TintChoice::green);
    auto menu = section.menu(work);
    EXPECT_EQ(outline(menu),
        (std::vector<std::string> { "Rename\u2026", "Change Icon\u2026",
            "Colour [Red, Orange, Yellow, Green, Teal, Blue, Purple, Grey]", "—", "Delete Label\u2026" }));
    // The colours are the children of item 2. Index 3 is Green, the label's current tint, so it
    // carries the checkmark, while Red at index 0 has an empty icon.
    EXPECT_EQ(menu[2].children[3].icon, IconSymbols::iconName("checkmark"));
    EXPECT_TRUE(menu[2].children[0].icon.empty());

    menu[0].action();
    EXPECT_EQ(renamed, std::vector<std::string> { "Work" });
    menu[1].action();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].id(), work);

    // Index 4 is Teal. If the colour order changes, this index, the tick checks above and the
    // outline string must change with it.
    menu[2].children[4].action();
    endEvent();
    EXPECT_EQ(model.labels.get()[0].tint, "teal");
    EXPECT_EQ(undo.undoActionName(), "Label Colour");
    undo.undo();
    EXPECT_EQ(model.labels.get()[0].tint, "green");
    // An id that matches no label gives an empty menu instead of a failure.
    EXPECT_TRUE(section.menu(Uuid::random()).empty());
}

TEST_F(LabelsSectionTest, DeletingAskFirstOnlyForLabelsInUse)
{
    auto used = label("Used");
    auto unused = label("Unused");
    auto a = document("a.md");
    auto b = document("b.md");
    project("P", { a, b });
    labels().addLabel(used, { a, b }, nullptr);

    // For a label in use, deleteLabel() only reports the name and the number of documents, here 2.
    // Both labels are still in the model afterwards.
    section.deleteLabel(used);
    EXPECT_EQ(confirmations, (std::vector<std::pair<std::string, std::int64_t>> { { "Used", 2 } }));
    EXPECT_EQ(model.labels.get().size(), 2u);

    // A label on no document is removed at once, as one undoable step, and undo puts it back in
    // its old position after "Used".
    section.deleteLabel(unused);
    endEvent();
    EXPECT_EQ(rowNames(section.rows()), std::vector<std::string> { "Used" });
    EXPECT_EQ(undo.undoActionName(), "Delete Label");
    undo.undo();
    EXPECT_EQ(rowNames(section.rows()), (std::vector<std::string> { "Used", "Unused" }));
}

TEST_F(LabelsSectionTest, DraggingMovesTheFirstDroppedRow)
{
    for (const char* name : { "One", "Two", "Three", "Four", "Five" })
        label(name);
    struct Case {
        std::set<int> sources;
        int destination;
        std::vector<std::string> order;
    };
    // The destination is an insertion index counted before the row is taken out: moving row 0 to 3
    // puts "One" before "Four", so it ends at index 2. Moving row 4 to 5 therefore changes
    // nothing. With sources 1 and 3 just the lower one moves, so "Two" goes last and "Four" stays
    // among the others. An empty set is accepted and leaves the order alone.
    const std::vector<Case> cases {
        { { 2 }, 0, { "Three", "One", "Two", "Four", "Five" } },
        { { 0 }, 3, { "Two", "Three", "One", "Four", "Five" } },
        { { 4 }, 5, { "One", "Two", "Three", "Four", "Five" } },
        { { 1, 3 }, 5, { "One", "Three", "Four", "Five", "Two" } },
        { {}, 0, { "One", "Two", "Three", "Four", "Five" } },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.destination);
        section.move(testCase.sources, testCase.destination);
        endEvent();
        EXPECT_EQ(rowNames(section.rows()), testCase.order);
        // Undoing until nothing is left copes with cases that register no step as well as those
        // that do, and each case starts from the same order.
        while (undo.canUndo())
            undo.undo();
        EXPECT_EQ(rowNames(section.rows()), (std::vector<std::string> { "One", "Two", "Three", "Four", "Five" }));
    }
}

TEST_F(LabelsSectionTest, NewLabelFormRefusesBlankAndTakenNames)
{
    // The existing label is lower case, so "Work" and " WORK " are refused only if names are
    // compared trimmed and without regard to case.
    label("work");
    NewLabelForm form(model, NewLabelRequest { Uuid::random(), {} });
    EXPECT_EQ(form.tint, TintChoice::blue);
    struct Case {
        std::string name;
        bool canCreate;
        bool message;
    };
    // Blank names block creation but show no message, because the message is kept for names
    // already taken. Newlines and tabs count as blank just as spaces do.
    const std::vector<Case> cases {
        { "", false, false },
        { "   ", false, false },
        { "Work", false, true },
        { " WORK ", false, true },
        { "\n", false, false },
        { " \n\t ", false, false },
        { "Home", true, false },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        form.name = testCase.name;
        EXPECT_EQ(form.canCreate(), testCase.canCreate);
        EXPECT_EQ(form.showsTakenMessage(), testCase.message);
    }
}

TEST_F(LabelsSectionTest, NewLabelFormCreatesOnTheRequestsDocuments)
{
    std::set<Uuid> pointers { document("a.md"), document("b.md"), document("c.md") };
    NewLabelForm form(model, NewLabelRequest { Uuid::random(), pointers });
    form.name = "  Reading ";
    form.tint = TintChoice::purple;
    form.create(&undo);
    endEvent();
    ASSERT_EQ(model.labels.get().size(), 1u);
    EXPECT_EQ(model.labels.get()[0].name, "Reading");
    // LabelState::all means the new label, stored under its trimmed name, sits on all three
    // documents of the request.
    EXPECT_EQ(labels().labelState(model.labels.get()[0].id, std::vector<Uuid>(pointers.begin(), pointers.end())),
        AppModel::LabelState::all);
    // Creating the label and attaching it form a single undo step, so one undo empties both the
    // label list and the assignments.
    undo.undo();
    EXPECT_TRUE(model.labels.get().empty());
    EXPECT_TRUE(model.labelsByPointer.get().empty());
}
