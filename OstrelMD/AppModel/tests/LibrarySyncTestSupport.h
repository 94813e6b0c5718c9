#pragma once

#include "AppModelTestSupport.h"

#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace ostrel::testing {

inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// A library on the real disk: a granted folder "docs" with a.md and b.md, and (unless a test
// says otherwise) a project, so the periodic pass runs. The model starts when a test asks.
class LibrarySyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docs = services.folder.write("docs/a.md", "alpha").parent_path();
        services.folder.write("docs/b.md", "beta");
        store = makeStore();
        store->addRoot(docs);
        a = store->pointerID(docs / "a.md");
        b = store->pointerID(docs / "b.md");
        store->markRead(a, bytesOf("alpha"));
        store->markRead(b, bytesOf("beta"));
    }
    void TearDown() override
    {
        model.reset();
        // The store's work still on the pool ends before the store and the process do, and what
        // the model's stopped tasks posted runs while their state is still here.
        drainPool();
        MainLoop::runPending();
    }

    // In memory, its background work on the test's pool.
    std::shared_ptr<LocalProjectStore> makeStore()
    {
        return LocalProjectStore::open(/*inMemory=*/true, { .bookmarks = nullptr, .pool = &services.pool });
    }

    void addProject() { project = store->createProject("Notes"); }

    AppModel& startModel()
    {
        model = std::make_unique<AppModel>(services.services(), AppModel::Injected { .store = store, .history = {}, .github = {}, .makeStore = {} });
        return *model;
    }

    // Until `count` passes in all have updated the model.
    void waitForPasses(std::int64_t count)
    {
        ASSERT_TRUE(MainLoop::runUntil([&] { return model->completedReconcilePasses() >= count; }, busyIterations, busyGuard))
            << "passes: " << model->completedReconcilePasses();
    }
    // Lets whatever is in flight finish, then checks that no further pass came of it.
    void expectPasses(std::int64_t count)
    {
        waitForPasses(count);
        MainLoop::runPending();
        drainPool();
        MainLoop::runPending();
        EXPECT_EQ(model->completedReconcilePasses(), count);
    }
    void drainPool()
    {
        bool done = false;
        services.pool.run([] { return 0; }, [&](Outcome<int>) { done = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done; }, busyIterations, busyGuard));
    }
    // A pass over thousands of files on a loaded, sanitized build takes far longer than the loop's
    // default guard; these only wait for work to end, they time nothing.
    static constexpr std::size_t busyIterations = 10'000'000;
    static constexpr std::chrono::seconds busyGuard { 120 };
    std::optional<PointerState> stateOf(const Uuid& pointer) const
    {
        auto found = model->states.get().find(pointer);
        if (found == model->states.get().end())
            return std::nullopt;
        return found->second;
    }

    ModelServices services;
    std::filesystem::path docs;
    std::shared_ptr<LocalProjectStore> store;
    Uuid a;
    Uuid b;
    std::optional<Uuid> project;
    std::unique_ptr<AppModel> model;
};

}
