/*
 * Exercises how undo registrations are grouped into steps, replayed and turned into redos.
 * Registrations collect in an open step, which ends when the main loop comes round, when undo() is
 * called or when explicit groups balance. Most tests edit a NameList, whose undo closures call its
 * own editing methods and so register the opposite step as they run. Where a test runs the loop
 * therefore decides where one step ends and the next begins.
 */
#include <PlatformKit/UndoManager.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

// A list of names whose every edit is undoable the usual way: the undo closure performs the
// opposite edit through the same methods, which register the redo.
class NameList {
public:
    // The list refers to the manager and its closures point back to the list. Tests therefore
    // declare the manager first and run no undo once the list is gone.
    explicit NameList(UndoManager& undo)
        : m_undo(undo)
    {
    }

    void add(const std::string& name)
    {
        names.push_back(name);
        // The name is captured by copy, since the argument may be a temporary that is gone when
        // the undo runs. Calling remove() rather than editing the vector is what registers the
        // redo.
        m_undo.registerUndo([this, name] { remove(name); });
        m_undo.setActionName("Add Name");
    }

    void remove(const std::string& name)
    {
        // Erases by value, while add() appends at the end. Undoing an add restores the earlier
        // list as long as names are distinct, which the tests keep to.
        std::erase(names, name);
        m_undo.registerUndo([this, name] { add(name); });
        m_undo.setActionName("Remove Name");
    }

    void rename(std::size_t index, const std::string& name)
    {
        // The old value must be saved before the overwrite. After renaming a to b the closure
        // holds a; running it saves b in turn, which becomes the redo. The index is not checked,
        // so it has to be valid both now and when the undo runs.
        auto old = names[index];
        names[index] = name;
        m_undo.registerUndo([this, index, old] { rename(index, old); });
        m_undo.setActionName("Rename");
    }

    std::vector<std::string> names;

private:
    UndoManager& m_undo;
};

using Names = std::vector<std::string>;

// Ends the current "user event": the loop comes round and closes the open undo step.
void nextEvent()
{
    // Edits made without this call between them fall into the same step.
    MainLoop::runPending();
}

}

TEST(UndoManager, UndoRegistersRedoAndBothAlternate)
{
    UndoManager undo;
    NameList list(undo);
    list.add("a");
    nextEvent();
    list.rename(0, "b");
    nextEvent();
    EXPECT_EQ(list.names, (Names { "b" }));

    struct Step {
        bool isUndo;
        Names expected;
        bool canUndo;
        bool canRedo;
    };
    // Each row starts from the state the previous row left. Two undos empty the list, two redos
    // bring back b, and the last undo shows that a redone step can be undone again.
    const Step steps[] = {
        { true, { "a" }, true, true },
        { true, {}, false, true },
        { false, { "a" }, true, true },
        { false, { "b" }, true, false },
        { true, { "a" }, true, true },
    };
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        SCOPED_TRACE(index);
        const auto& step = steps[index];
        step.isUndo ? undo.undo() : undo.redo();
        // Checked before the loop runs, so the list and both stacks must be right as soon as
        // undo() or redo() returns.
        EXPECT_EQ(list.names, step.expected);
        EXPECT_EQ(undo.canUndo(), step.canUndo);
        EXPECT_EQ(undo.canRedo(), step.canRedo);
        nextEvent();
    }
}

TEST(UndoManager, MenuTitlesNameTheAction)
{
    struct Case {
        const char* actionName;
        const char* undoTitle;
        const char* redoTitle;
    };
    // The empty name checks that the title is the bare word, without a trailing space.
    const Case cases[] = {
        { "Move", "Undo Move", "Redo Move" },
        { "Restore Version", "Undo Restore Version", "Redo Restore Version" },
        { "", "Undo", "Redo" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.actionName);
        UndoManager undo;
        EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
        EXPECT_EQ(undo.redoMenuItemTitle(), "Redo");
        int position = 0;
        // A named std::function captured by reference lets the undo closure call move again. The
        // value of from is copied because that local ends with each call.
        std::function<void(int)> move = [&](int to) {
            const int from = position;
            position = to;
            undo.registerUndo([&, from] { move(from); });
        };
        move(3);
        // The name is set just once, and move does not set it while undoing or redoing. The later
        // titles can be right only if the manager carries the name from the undone step to its
        // redo and back.
        undo.setActionName(c.actionName);
        nextEvent();
        EXPECT_EQ(undo.undoMenuItemTitle(), c.undoTitle);
        EXPECT_EQ(undo.undoActionName(), c.actionName);
        undo.undo();
        EXPECT_EQ(position, 0);
        EXPECT_EQ(undo.redoMenuItemTitle(), c.redoTitle) << "the redo step keeps the undone step's name";
        EXPECT_EQ(undo.undoMenuItemTitle(), "Undo");
        undo.redo();
        EXPECT_EQ(position, 3);
        EXPECT_EQ(undo.undoMenuItemTitle(), c.undoTitle);
    }
}

TEST(UndoManager, RegistrationsOfOneLoopIterationFormOneStep)
{
    UndoManager undo;
    NameList list(undo);
    list.add("a");
    list.add("b"); // same user event
    nextEvent();
    list.add("c");
    nextEvent();

    undo.undo();
    EXPECT_EQ(list.names, (Names { "a", "b" }));
    undo.undo();
    EXPECT_TRUE(list.names.empty()) << "both adds of the first event undo together";
    EXPECT_FALSE(undo.canUndo());
    // The order matters here. If closures run last first, undo removes b then a and registers add
    // b, add a; redo reverses that again and yields a, b.
    undo.redo();
    EXPECT_EQ(list.names, (Names { "a", "b" })) << "and redo together, in their original order";
}

TEST(UndoManager, RegistrationsPostedToLaterIterationsAreSeparateSteps)
{
    UndoManager undo;
    NameList list(undo);
    // Two user events that arrive through the loop, as menu actions do.
    MainLoop::post([&] { list.add("a"); });
    // The nested post puts off b to a later iteration than a, so the close of a's step falls
    // between them. The single runPending() below goes on through both.
    MainLoop::post([&] { MainLoop::post([&] { list.add("b"); }); });
    MainLoop::runPending();
    ASSERT_EQ(list.names, (Names { "a", "b" }));
    undo.undo();
    EXPECT_EQ(list.names, (Names { "a" }));
}

TEST(UndoManager, ExplicitGroupsMakeOneStep)
{
    UndoManager undo;
    NameList list(undo);
    undo.beginUndoGrouping();
    list.add("a");
    undo.beginUndoGrouping();
    list.add("b");
    // Ending the inner group only lowers the level to 1; the step is complete when the outer one
    // ends.
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 1);
    // Set after both adds while the outer group is still open, so it replaces the name that add()
    // gave.
    undo.setActionName("Add Names");
    undo.endUndoGrouping();
    EXPECT_EQ(undo.groupingLevel(), 0);

    // No loop iteration has passed since the first group, yet c becomes a step of its own, because
    // ending an outermost group completes the step.
    undo.beginUndoGrouping();
    list.add("c");
    undo.endUndoGrouping();
    undo.endUndoGrouping(); // unbalanced: ignored

    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Add Name");
    undo.undo();
    EXPECT_EQ(list.names, (Names { "a", "b" }));
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Add Names");
    undo.undo();
    EXPECT_TRUE(list.names.empty());
}

TEST(UndoManager, UndoClosesTheOpenEventStepFirst)
{
    UndoManager undo;
    NameList list(undo);
    list.add("a");
    // A step that is still open already counts for canUndo() and for the menu title.
    EXPECT_TRUE(undo.canUndo());
    EXPECT_EQ(undo.undoMenuItemTitle(), "Undo Add Name");
    undo.undo(); // same event, no loop iteration in between
    EXPECT_TRUE(list.names.empty());
    EXPECT_TRUE(undo.canRedo());
    // The loop's pending close must not swallow a step opened after the undo.
    list.add("b");
    nextEvent();
    list.add("c");
    nextEvent();
    undo.undo();
    EXPECT_EQ(list.names, (Names { "b" }));
}

TEST(UndoManager, AStepClosedByUndoDoesNotCloseTheNextEventsStepEarly)
{
    UndoManager undo;
    NameList list(undo);
    // The next iteration runs: add "b", then the close that "a" left behind, then add "c".
    MainLoop::post([&] { list.add("b"); }, MainLoop::Priority::high);
    list.add("a");
    undo.undo();
    // Posted after the close that a left behind and with the same priority as b, so that the
    // leftover close falls between the two adds.
    MainLoop::post([&] { list.add("c"); }, MainLoop::Priority::high);
    MainLoop::runPending(1);
    // Both adds must have run in this one iteration. Spread over two, they would rightly form two
    // steps and the last check would mean nothing.
    ASSERT_EQ(list.names, (Names { "b", "c" }));
    nextEvent();
    undo.undo();
    EXPECT_TRUE(list.names.empty()) << "b and c came in one iteration, so they are one step";
}

TEST(UndoManager, NewChangeClearsRedoButRedoDoesNot)
{
    UndoManager undo;
    NameList list(undo);
    list.add("a");
    nextEvent();
    list.add("b");
    nextEvent();
    undo.undo();
    undo.undo();
    // Redoing a registers an undo just as a new edit does, but b's redo must survive. The manager
    // therefore has to tell the two kinds of registration apart.
    undo.redo();
    EXPECT_TRUE(undo.canRedo()) << "redoing keeps the rest of the redo stack";
    nextEvent();
    list.add("x");
    // Checked before the loop runs: the redo history ends when x is registered, not when its step
    // closes.
    EXPECT_FALSE(undo.canRedo()) << "a new change ends the redo history";
    nextEvent();
    undo.undo();
    EXPECT_EQ(list.names, (Names { "a" }));
}

TEST(UndoManager, ReportsWhetherItIsUndoingOrRedoing)
{
    UndoManager undo;
    std::vector<std::string> seen;
    // Registers itself on every run, so an undo leaves a redo behind. The state is read inside the
    // closure, since it is back to normal once undo() or redo() returns.
    std::function<void()> toggle = [&] {
        seen.push_back(undo.isUndoing() ? "undoing" : undo.isRedoing() ? "redoing" : "normal");
        undo.registerUndo(toggle);
    };
    toggle();
    nextEvent();
    undo.undo();
    undo.redo();
    EXPECT_EQ(seen, (std::vector<std::string> { "normal", "undoing", "redoing" }));
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_FALSE(undo.isRedoing());
}

TEST(UndoManager, RemoveAllActionsForgetsEverything)
{
    UndoManager undo;
    NameList list(undo);
    list.add("a");
    nextEvent();
    list.add("b");
    nextEvent();
    undo.undo();
    list.add("c"); // open step
    // A closed step for a and an open one for c exist here, and both must go. The loop run below
    // checks that c's pending close does not bring a step back.
    undo.removeAllActions();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_FALSE(undo.canRedo());
    nextEvent();
    EXPECT_FALSE(undo.canUndo());
    undo.undo();
    EXPECT_EQ(list.names, (Names { "a", "c" }));
}

TEST(UndoManager, FailingUndoLeavesAUsableManager)
{
    UndoManager undo;
    undo.registerUndo([] { throw std::runtime_error("store failed"); });
    nextEvent();
    // The exception reaches the caller in the middle of the undo. The flag and the grouping level
    // have to be restored on the way out, or the next registration would not form an ordinary undo
    // step.
    EXPECT_THROW(undo.undo(), std::runtime_error);
    EXPECT_FALSE(undo.isUndoing());
    EXPECT_EQ(undo.groupingLevel(), 0);
    int value = 0;
    undo.registerUndo([&] { value = 1; });
    nextEvent();
    undo.undo();
    EXPECT_EQ(value, 1);
}

TEST(UndoManager, TellsObserversWhenMenusMayChange)
{
    UndoManager undo;
    int changes = 0;
    auto subscription = undo.observeChanges([&] { ++changes; });
    undo.registerUndo([] { });
    // Only growth is checked, so the manager may notify more than once for a single change.
    EXPECT_GT(changes, 0);
    const int afterRegister = changes;
    undo.undo();
    EXPECT_GT(changes, afterRegister);
}

TEST(UndoManager, DestroyedBeforeTheLoopClosesItsStep)
{
    {
        UndoManager undo;
        undo.registerUndo([] { });
    }
    nextEvent(); // the pending close must find nothing to touch
    // There is no value to compare; a crash or a sanitizer report during the loop run is what
    // would show a failure.
    SUCCEED();
}
