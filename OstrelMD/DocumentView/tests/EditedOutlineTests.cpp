#include <DocumentView/EditedOutline.h>

#include <PlatformKit/MainLoop.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// A maker that outlines a text as one heading named by it, and makes each outline only once the
// test lets it, counting how many it makes at once.
struct HeldMaker {
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int allowed = 0;
        int running = 0;
        int mostAtOnce = 0;
        std::vector<std::string> begun;
    };
    std::shared_ptr<State> state = std::make_shared<State>();

    EditedOutline::Maker maker()
    {
        return [state = state](const SharedText& text) {
            std::unique_lock lock(state->mutex);
            state->begun.push_back(text.str());
            state->mostAtOnce = std::max(state->mostAtOnce, ++state->running);
            // The test waits for these marks on the main loop, which sleeps until something is
            // posted to it: each mark wakes it, or the wait sat out its minute's guard.
            MainLoop::post([] { });
            state->changed.wait(lock, [&] { return state->allowed > 0; });
            --state->allowed;
            --state->running;
            MainLoop::post([] { });
            return std::vector<RenderedHeading> { { 1, text.str(), text.str(), 0 } };
        };
    }
    void allow(int count)
    {
        std::lock_guard lock(state->mutex);
        state->allowed += count;
        state->changed.notify_all();
    }
    std::vector<std::string> begun()
    {
        std::lock_guard lock(state->mutex);
        return state->begun;
    }
};

class EditedOutlineTest : public ::testing::Test {
protected:
    ~EditedOutlineTest() override { held.allow(100); }

    bool begunCount(std::size_t count)
    {
        return MainLoop::runUntil([&] { return held.begun().size() >= count; });
    }
    bool done() { return MainLoop::runUntil([&] { return !outline.making(); }); }

    HeldMaker held;
    WorkerPool pool { 4 };
    std::vector<std::pair<std::string, Uuid>> shown;
    EditedOutline outline { pool, [this](std::vector<RenderedHeading> made, const Uuid& document) {
        shown.emplace_back(made.at(0).text, document);
    }, held.maker() };
    Uuid document = Uuid::random();
};

// Typing on while an outline is made piles up no work: one is made at a time, the texts given
// meanwhile wait as one, the newest, and only that one's outline is shown.
TEST_F(EditedOutlineTest, OneIsMadeAtATimeAndOnlyTheNewestTextsIsShown)
{
    outline.textChanged(SharedText("first"), document);
    ASSERT_TRUE(begunCount(1));
    outline.textChanged(SharedText("second"), document);
    outline.textChanged(SharedText("third"), document);
    EXPECT_TRUE(outline.making());
    held.allow(1);
    ASSERT_TRUE(begunCount(2));
    EXPECT_TRUE(shown.empty()) << "the first text's outline, replaced meanwhile";
    held.allow(1);
    ASSERT_TRUE(done());
    EXPECT_EQ(held.begun(), (std::vector<std::string> { "first", "third" }));
    EXPECT_EQ(held.state->mostAtOnce, 1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], std::make_pair(std::string("third"), document));

    // Given alone later, a text's outline is shown once made.
    outline.textChanged(SharedText("fourth"), document);
    held.allow(1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1].first, "fourth");
}

// Another document shown, or a short text whose outline the page tells, stops what is under way
// or waits: none of it is shown; what is given after is.
TEST_F(EditedOutlineTest, StoppedNothingGivenBeforeIsShown)
{
    outline.textChanged(SharedText("making"), document);
    ASSERT_TRUE(begunCount(1));
    outline.textChanged(SharedText("waiting"), document);
    outline.stop();
    held.allow(1);
    ASSERT_TRUE(done());
    EXPECT_EQ(held.begun(), (std::vector<std::string> { "making" }));
    EXPECT_TRUE(shown.empty());

    const Uuid other = Uuid::random();
    outline.textChanged(SharedText("other's"), other);
    held.allow(1);
    ASSERT_TRUE(MainLoop::runUntil([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown[0], std::make_pair(std::string("other's"), other));
}

// Gone while an outline is made, it shows nothing later.
TEST_F(EditedOutlineTest, GoneItShowsNothing)
{
    bool told = false;
    {
        EditedOutline going(pool, [&](std::vector<RenderedHeading>, const Uuid&) { told = true; }, held.maker());
        going.textChanged(SharedText("text"), document);
        ASSERT_TRUE(begunCount(1));
    }
    held.allow(1);
    // Made, and its outcome posted to the main loop, which runs it.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        std::lock_guard lock(held.state->mutex);
        return held.state->running == 0;
    }));
    MainLoop::runPending();
    EXPECT_FALSE(told);
}

}
}
