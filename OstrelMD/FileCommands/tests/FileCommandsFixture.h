#pragma once

#include <FileCommands/FileCommandError.h>
#include <FileCommands/FileCommands.h>
#include <FileCommands/StoreFileCommandLibrary.h>
#include <HistoryKit/HistoryRecorder.h>
#include <HistoryKit/HistoryStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/UndoManager.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "FileCommandsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <memory>

namespace ostrel::testing {

// The commands over a real library store, a real history store and the user's Trash, all in a
// temporary folder with one granted folder "Library".
class FileCommandsFixture : public ::testing::Test {
protected:
    FileCommandsFixture()
    {
        ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        std::filesystem::create_directories(folder / "data");
        std::filesystem::create_directories(library());
        store.addRoot(library());
        failures = commands.observeUndoFailures([this](UndoManager* manager, const std::string& message) {
            if (manager == &undo)
                undoFailures.push_back(message);
        });
    }
    ~FileCommandsFixture() override
    {
        recorder.flush(std::chrono::seconds(60));
        ::unsetenv("XDG_DATA_HOME");
    }

    std::filesystem::path library() const { return folder / "Library"; }

    // A file in the library, registered.
    Uuid document(const std::string& relativePath, const std::string& text = "text")
    {
        writeText(library() / relativePath, text);
        return store.pointerID(library() / relativePath);
    }
    std::filesystem::path pathOf(const Uuid& pointer) { return store.paths().at(pointer); }

    template<class T>
    Outcome<T> run(Task<T> task)
    {
        std::optional<Outcome<T>> outcome;
        startDetached(std::move(task), [&](Outcome<T> result) { outcome.emplace(std::move(result)); });
        EXPECT_TRUE(MainLoop::runUntil([&] { return outcome.has_value(); }));
        return std::move(*outcome);
    }
    template<class T>
    T value(Task<T> task)
    {
        return run(std::move(task)).value();
    }
    template<class T>
    FileCommandError failure(Task<T> task)
    {
        auto outcome = run(std::move(task));
        try {
            outcome.value();
        } catch (const FileCommandError& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "other error: " << error.what();
            return FileCommandError::failed(error.what());
        }
        ADD_FAILURE() << "no error";
        return FileCommandError::failed("none");
    }
    // Runs the newest undo step and waits for the task it starts.
    void undoAndWait()
    {
        auto before = refreshes + rescans;
        auto failuresBefore = undoFailures.size();
        undo.undo();
        EXPECT_TRUE(MainLoop::runUntil([&] { return refreshes + rescans > before || undoFailures.size() > failuresBefore; }));
        MainLoop::runPending();
    }
    std::vector<FileVersion> versions(const Uuid& pointer)
    {
        recorder.flush(std::chrono::seconds(60));
        return history->versions(pointer);
    }

    TemporaryFolder folder;
    VirtualClock clock;
    WorkerPool pool { 2 };
    LocalProjectStore store { std::nullopt };
    std::shared_ptr<HistoryStore> history = std::make_shared<HistoryStore>(folder / "history");
    HistoryRecorder recorder { history, clock };
    int refreshes = 0;
    int wholeLibraryRefreshes = 0;
    int rescans = 0;
    int watcherRestarts = 0;
    StoreFileCommandLibrary library_ { store, recorder, clock,
        { .refresh =
                [this](std::optional<std::set<Uuid>> pointers) {
                    ++refreshes;
                    if (!pointers)
                        ++wholeLibraryRefreshes;
                },
            .rescanFolders = [this] { ++rescans; },
            .restartFolderWatchers = [this] { ++watcherRestarts; } } };
    FileCommands commands { library_, pool };
    UndoManager undo;
    std::vector<std::string> undoFailures;
    Subscription failures;
};

}
