/*
 * Gives library tests two real files, an in-memory store that points at them and, on request, a
 * running model with the edits and missing-file objects built on it. SetUp fills the disk and the
 * store; a test then calls startModel, changes files on disk and calls reconcileAll so that the
 * model sees the change. The model's passes and the pool's answers arrive through the main loop,
 * which the waiting helpers turn until the expected state is there.
 */
#pragma once

#include "../../AppModel/tests/AppModelTestSupport.h"

#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/MissingFiles.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/RunProgram.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string_view>

namespace ostrel::testing {

inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// A library on the real disk: the granted folder "docs" holding a.md and b.md, both in the
// project "Notes". The model starts when a test asks.
class MissingLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docs = services.folder.write("docs/a.md", "alpha").parent_path();
        services.folder.write("docs/b.md", "beta");
        store = LocalProjectStore::open(/*inMemory=*/true, { .bookmarks = nullptr, .pool = &services.pool });
        store->addRoot(docs);
        project = store->createProject("Notes");
        a = add("a.md", "alpha");
        b = add("b.md", "beta");
    }
    void TearDown() override
    {
        // The reverse of the order in startModel: missing refers to edits and to the model, and
        // edits refers to the model. The pool is drained afterwards so that answers still on their
        // way arrive while the fixture's members are alive.
        missing.reset();
        edits.reset();
        model.reset();
        drainPool();
        MainLoop::runPending();
    }

    Uuid add(const std::string& name, std::string_view text)
    {
        auto id = store->pointerID(docs / name);
        store->addNode(TreeNode::Kind::filePointer, std::nullopt, id, project, std::nullopt, std::nullopt);
        // The text has to equal what SetUp wrote to the file, since the tests later expect a copy
        // to be recognised by its content.
        store->markRead(id, bytesOf(text));
        return id;
    }

    AppModel& startModel()
    {
        model = std::make_unique<AppModel>(services.services(), AppModel::Injected { .store = store, .history = {}, .github = {}, .makeStore = {} });
        edits = std::make_unique<StoreLibraryEdits>(*model);
        missing = std::make_unique<MissingFiles>(*model, *edits);
        waitForPasses(1);
        return *model;
    }

    void waitForPasses(std::int64_t count)
    {
        // The count is a total since the model was made, not a number of further passes. A failed
        // ASSERT leaves this function but not its caller.
        ASSERT_TRUE(MainLoop::runUntil([&] { return model->completedReconcilePasses() >= count; }))
            << "passes: " << model->completedReconcilePasses();
    }
    // Checks the whole library again and waits for the pass to reach the model.
    void reconcileAll()
    {
        // Read before the request, so that an earlier pass can't be taken for this one: with 1
        // pass done, it waits for the second.
        auto before = model->completedReconcilePasses();
        model->reconcile(std::nullopt);
        waitForPasses(before + 1);
    }
    void drainPool()
    {
        bool done = false;
        // An empty job whose completion comes back through the main loop.
        services.pool.run([] { return 0; }, [&](Outcome<int>) { done = true; });
        ASSERT_TRUE(MainLoop::runUntil([&] { return done; }));
    }
    void run(std::vector<std::string> arguments)
    {
        auto result = runProgram(services.folder.path(), std::move(arguments));
        ASSERT_EQ(result.status, 0) << result.errors;
    }
    template<typename T>
    Outcome<T> await(Task<T> task)
    {
        // Both the slot for the answer and the sign that it has come.
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> done) { outcome.emplace(std::move(done)); });
        EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
        return std::move(*outcome);
    }
    // The pointers that stand at the project's top level.
    std::set<Uuid> projectPointers()
    {
        std::set<Uuid> pointers;
        for (const auto& node : store->children(std::nullopt, project)) {
            // Nodes without a pointer are skipped, and a file listed twice counts once.
            if (node.pointerID)
                pointers.insert(*node.pointerID);
        }
        return pointers;
    }

    // Declared before the store and the model, so it is destroyed after them; the store is opened
    // with the address of its pool.
    ModelServices services;
    std::filesystem::path docs;
    std::shared_ptr<LocalProjectStore> store;
    Uuid project;
    Uuid a;
    Uuid b;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<StoreLibraryEdits> edits;
    std::unique_ptr<MissingFiles> missing;
};

}
