/*
 * Puts up a GTK window with a LibraryListView over an AppModel, so that tests can work the
 * document list as a user sees it. The constructor goes from the environment through files and
 * store to the model and the window, and ends by running the pending events. Tests then search
 * with type, read the rows with shownNames, and find in calls which actions the view asked for.
 * The model and the view are given the same services and the one store, so a change made through a
 * public member reaches both.
 */
#pragma once

#include <LibraryBrowser/LibraryCardsView.h>
#include <LibraryBrowser/LibraryListModel.h>
#include <LibraryBrowser/LibraryListView.h>
#include <LibraryBrowser/LibraryTableView.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/HttpClient.h>
#include <PlatformKit/InMemorySecretStore.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/Settings.h>
#include <PlatformKit/VirtualClock.h>
#include <PlatformKit/WorkerPool.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>
#include <ProjectKit/LocalProjectStore.h>

#include <adwaita.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::testing {

// A reader window's document list over a real application model, whose library store (in
// memory) points at real files in a temporary folder.
class LibraryListFixture {
public:
    struct File {
        // Taken relative to root and used as the file's heading too. A name with a folder in it
        // would need that folder made first.
        std::string name;
        // Seconds after an arbitrary start; none: never opened.
        std::optional<long> openedAt;
    };

    // Pass false for scopedEnvironment when the program has set the XDG variables itself, as they
    // would otherwise be pointed elsewhere here.
    explicit LibraryListFixture(const std::vector<File>& files, bool scopedEnvironment = true)
    {
        // Has to come before the first widget. It brings up GTK as well, and a repeated call does
        // nothing, so several fixtures can follow one another in a program.
        adw_init();
        if (scopedEnvironment) {
            for (const char* name : { "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME" })
                environment.push_back(std::make_unique<ScopedEnvironment>(name, folder / name));
        }
        std::filesystem::create_directories(root);
        store->addRoot(root);
        project = store->createProject("Work");
        for (const auto& file : files) {
            auto path = root / file.name;
            std::ofstream(path) << "# " << file.name << "\n";
            store->addFile(path, std::nullopt, project, std::nullopt);
            Uuid pointer = store->pointerID(path);
            // Filled in step with files, so pointers[0] belongs to files[0] whatever order the
            // list shows.
            pointers.push_back(pointer);
            // An openedAt of 60 is stored as 1700000060 seconds. Without a value no opening is
            // noted, which is not the same as an early one.
            if (file.openedAt)
                store->noteOpened(pointer, LibraryDate(std::chrono::seconds(1'700'000'000 + *file.openedAt)));
        }
        app = std::make_unique<AppModel>(services(), AppModel::Injected { .store = store });
        window = GTK_WINDOW(gtk_window_new());
        gtk_window_set_default_size(window, 900, 600);
        view = std::make_unique<LibraryListView>(window, *app, services(), selection, actions());
        gtk_window_set_child(window, view->widget());
        gtk_window_present(window);
        MainLoop::runPending();
    }
    ~LibraryListFixture()
    {
        // The view goes first, while its window and model are still there. The window follows, and
        // the events this leaves behind are run before the model they may reach is dropped.
        view.reset();
        gtk_window_destroy(window);
        MainLoop::runPending();
        app.reset();
    }

    // Builds a fresh value on each call, but from the same members. The mount table is a path in
    // the temporary folder, so the mounts of the machine have no part in a test.
    AppServices services()
    {
        return AppServices { .clock = clock,
            .settings = settings,
            .secrets = secrets,
            .pool = pool,
            .session = session,
            .mountTable = folder / "mountinfo" };
    }

    LibraryListActions actions()
    {
        return { [this] { calls.push_back("open file"); }, [this] { calls.push_back("add folder"); },
            [this](const Uuid& pointer) { calls.push_back("edit " + pointer.toString()); } };
    }

    // Gives the names in the order of the rows on the page now shown. Any page other than the
    // table is read from the cards.
    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        if (view->shownPage() == "table") {
            for (guint position = 0; position < view->table().shownCount(); ++position)
                names.push_back(view->table().shownAt(position)->name);
        } else {
            for (const auto& document : view->cards().rows())
                names.push_back(document.name);
        }
        return names;
    }

    // Returns when the model holds the new query, so shownNames can be read right after it.
    void type(const std::string& text)
    {
        gtk_editable_set_text(GTK_EDITABLE(view->searchEntry()), text.c_str());
        // The search field tells its change after a short delay of its own.
        MainLoop::runUntil([&] { return view->model().query() == text; });
    }

    TemporaryFolder folder;
    std::vector<std::unique_ptr<ScopedEnvironment>> environment;
    std::filesystem::path root = folder / "Docs";
    VirtualClock clock;
    Settings settings { clock, folder / "settings.ini" };
    InMemorySecretStore secrets;
    WorkerPool pool { 1 };
    HttpClient session;
    std::shared_ptr<LocalProjectStore> store = LocalProjectStore::open(/*inMemory=*/true);
    Uuid project;
    std::vector<Uuid> pointers;
    std::unique_ptr<AppModel> app;
    Observable<std::optional<Uuid>> selection;
    std::vector<std::string> calls;
    GtkWindow* window = nullptr;
    std::unique_ptr<LibraryListView> view;
};

}
