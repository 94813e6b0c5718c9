#pragma once

#include "../../AppModel/tests/AppModelTestSupport.h"

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/UndoManager.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

namespace ostrel::testing {

// A library on disk for the sidebar: two files named notes.md in docs/Work and docs/Home and
// "Chapter 1.final.md" in docs, all opened lately (newest first: work, home, chapter); the
// project "Notes" holds work's notes.md at its top level and has the empty group "Drafts".
class SidebarLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        docs = services.folder.write("docs/Work/notes.md", "work").parent_path().parent_path();
        services.folder.write("docs/Home/notes.md", "home");
        services.folder.write("docs/Chapter 1.final.md", "chapter");
        store = LocalProjectStore::open(/*inMemory=*/true, { .bookmarks = nullptr, .pool = &services.pool });
        store->addRoot(docs);
        project = store->createProject("Notes");
        chapter = store->pointerID(docs / "Chapter 1.final.md");
        home = store->pointerID(docs / "Home" / "notes.md");
        work = store->pointerID(docs / "Work" / "notes.md");
        workNode = store->addNode(TreeNode::Kind::filePointer, std::nullopt, work, project, std::nullopt, std::nullopt);
        drafts = store->addNode(TreeNode::Kind::group, "Drafts", std::nullopt, project, std::nullopt, std::nullopt);
        auto now = libraryNow();
        store->noteOpened(chapter, now - std::chrono::minutes(3));
        store->noteOpened(home, now - std::chrono::minutes(2));
        store->noteOpened(work, now - std::chrono::minutes(1));
    }
    void TearDown() override
    {
        model.reset();
        bool done = false;
        services.pool.run([] { return 0; }, [&](Outcome<int>) { done = true; });
        EXPECT_TRUE(MainLoop::runUntil([&] { return done; }));
        MainLoop::runPending();
    }

    AppModel& startModel()
    {
        model = std::make_unique<AppModel>(services.services(), AppModel::Injected { .store = store, .history = {}, .github = github, .makeStore = {} });
        EXPECT_TRUE(MainLoop::runUntil([&] { return model->completedReconcilePasses() >= 1; }));
        return *model;
    }

    ModelServices services;
    std::filesystem::path docs;
    std::shared_ptr<LocalProjectStore> store;
    Uuid project;
    Uuid drafts;
    Uuid workNode;
    Uuid work;
    Uuid home;
    Uuid chapter;
    UndoManager undo;
    // None: the model makes its own account.
    std::shared_ptr<GitHubAccount> github;
    std::unique_ptr<AppModel> model;
};

}
