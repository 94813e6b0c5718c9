#pragma once

#include "../../AppModel/tests/AppModelTestSupport.h"

#include <Shell/ReaderWindow.h>
#include <Shell/ReaderWindowContent.h>
#include <Shell/ReaderWindowServices.h>
#include <Shell/ShellCommands.h>
#include <Shell/ShellContext.h>

#include "NoLaunchSheets.h"

#include <FileCommands/StoreFileCommandLibrary.h>
#include <HistoryKit/HistoryStore.h>
#include <ProjectKit/LocalProjectStore.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>

namespace ostrel::testing {

// Reader windows over the real model, store and history in a temporary folder, opened through
// the shell's registry as the application opens them. A fixture fills the library, then calls
// start(); the windows go before the model.
struct ReaderWindowFixture : ::testing::Test {
    static void SetUpTestSuite()
    {
        gtk_init();
        adw_init();
        // The outline's backlinks spinner turns while the virtual clock stands still; drawing it
        // frame after frame would keep the main loop busy for ever.
        g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    }

    ~ReaderWindowFixture() override { stop(); }

    // Closes the windows, then ends the model; a fixture whose own members the model uses calls
    // it from its destructor.
    void stop()
    {
        windows.clear();
        MainLoop::runPending();
        model.reset();
        MainLoop::runPending();
    }

    // Makes the model over `store` (a fresh in-memory one when none is set) and the shell's
    // context; `injected` carries what a fixture brings of its own (a GitHub account).
    void start(const char* applicationID, AppModel::Injected injected = {})
    {
        if (!store)
            store = LocalProjectStore::open(/*inMemory=*/true);
        history = std::make_shared<HistoryStore>(services.folder / "history");
        injected.store = store;
        injected.history = history;
        model = std::make_unique<AppModel>(services.services(), std::move(injected));
        fileLibrary = std::make_unique<StoreFileCommandLibrary>(*store, model->history(), services.clock);
        readerServices = std::make_unique<ReaderWindowServices>(
            ReaderWindowServices { *model, services.services(), *fileLibrary, history, &restoration, nullptr });

        application = adoptGObject(gtk_application_new(applicationID, G_APPLICATION_NON_UNIQUE));
        g_application_register(G_APPLICATION(application.get()), nullptr, nullptr);
        tables = shellCommandTables(ShellCommandTargets { [this](Scene scene) { registry.open(scene); }, [] { }, nullptr, nullptr, nullptr });
        context = std::make_unique<ShellContext>(ShellContext { application.get(), registry, environment, tables, std::nullopt,
            [](SceneWindow*) { }, readerServices.get() });
        registry.setFactory(Scene::reader, [this](std::optional<Uuid> value) {
            auto window = std::make_unique<ReaderWindow>(*context, value, std::exchange(restoring, std::nullopt));
            windows.emplace(window.get(), std::move(window));
        });
    }

    ReaderWindow& openReader(std::optional<Uuid> value = std::nullopt)
    {
        auto& window = *static_cast<ReaderWindow*>(registry.open(Scene::reader, value));
        gtk_window_present(window.window());
        MainLoop::runPending();
        return window;
    }

    ModelServices services;
    std::shared_ptr<LocalProjectStore> store;
    std::shared_ptr<HistoryStore> history;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<StoreFileCommandLibrary> fileLibrary;
    WindowRestoration restoration { services.settings };
    std::unique_ptr<ReaderWindowServices> readerServices;
    LaunchFlags flags;
    NoLaunchSheets sheets;
    ReaderWindowEnvironment environment { services.clock, flags, sheets, [] { return false; }, [] { } };
    WindowRegistry registry;
    GObjectPtr<GtkApplication> application;
    std::vector<CommandTable> tables;
    std::unique_ptr<ShellContext> context;
    // The restored state the next reader window opens with.
    std::optional<WindowRestoration::Record> restoring;
    std::map<SceneWindow*, std::unique_ptr<SceneWindow>> windows;
};

}
