#pragma once

#include <Projects/ProjectsSectionView.h>

#include "ProjectPromptsView.h"
#include "ProjectTreeEntry.h"

#include <Projects/IconPickerSheet.h>
#include <Projects/ProjectPrompts.h>
#include <Projects/ProjectsSection.h>

#include <AppModel/AppModel.h>
#include <MovedAndMissing/ShowInFilesAlert.h>
#include <MovedAndMissing/SidebarPrompts.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <map>
#include <set>
#include <stop_token>

namespace ostrel {

// What the Projects section's view keeps: the section and its prompts, the tree list and what
// it has bound. Shared by the view's files.
struct ProjectsSectionView::State {
    using Entry = ProjectTreeEntry;

    State(GtkWindow* window, AppModel& model, AppServices services, Observable<std::optional<Uuid>>& selection,
        ProjectsSectionViewOptions options)
        : window(window)
        , model(model)
        , services(services)
        , selection(selection)
        , options(std::move(options))
        , prompts(this->options.sharedPrompts ? *this->options.sharedPrompts : ownShared)
        , section(model, this->options.undoManager, services.settings, selection, prompts, hooks())
        , dialogs(model, this->options.undoManager, services.settings, selection, prompts)
        , dialogsView(window, dialogs, prompts, promptHooks())
    {
    }

    // Without the window's own icon prompt, the section shows the icon picker itself, as the
    // labels section does.
    ProjectPromptsHooks promptHooks()
    {
        auto changeIcon = options.changeIcon;
        if (!changeIcon) {
            changeIcon = [this](const IconTarget& target, std::function<void()> done) {
                iconPicker = std::make_unique<IconPickerSheet>(this->window, this->model, target, options.undoManager,
                    [this, done = std::move(done)] {
                        // Not from inside the sheet's own callback.
                        MainLoop::post([this, done, held = std::weak_ptr<bool>(alive)] {
                            if (!held.lock())
                                return;
                            iconPicker.reset();
                            done();
                        });
                    });
            };
        }
        return ProjectPromptsHooks { options.addFolder, std::move(changeIcon) };
    }

    ProjectsSectionHooks hooks()
    {
        return ProjectsSectionHooks {
            .openWindow = options.openWindow,
            .copyText = [this](const std::string& text) {
                gdk_clipboard_set_text(gtk_widget_get_clipboard(root), text.c_str());
            },
            .reveal = [this](const std::string& path) { ShowInFilesAlert::show(root, path); },
            .labelsSubmenu = options.labelsSubmenu,
        };
    }

    GtkWindow* window;
    AppModel& model;
    AppServices services;
    Observable<std::optional<Uuid>>& selection;
    ProjectsSectionViewOptions options;
    SidebarPrompts ownShared;
    ProjectPromptState prompts;
    ProjectsSection section;
    ProjectPrompts dialogs;
    ProjectPromptsView dialogsView;
    std::unique_ptr<IconPickerSheet> iconPicker;

    GtkWidget* root = nullptr;
    GtkWidget* empty = nullptr;
    GListStore* projects = nullptr;
    GtkTreeListModel* tree = nullptr;
    GtkSingleSelection* chosen = nullptr;
    GtkWidget* list = nullptr;
    bool rebuildPosted = false;
    bool chosenRowPosted = false;
    bool rebuilding = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    std::map<GtkWidget*, std::string> boundTitles;
    // The open levels below rows, in the order the tree list asked for them, each with its row's
    // value; a level the tree list let go of is dropped at the next listing.
    struct WeakStore {
        explicit WeakStore(GListStore* store) { g_weak_ref_init(&ref, store); }
        ~WeakStore() { g_weak_ref_clear(&ref); }
        WeakStore(const WeakStore&) = delete;
        WeakStore& operator=(const WeakStore&) = delete;
        // The store with a new reference, or null once it is gone.
        GListStore* get() { return static_cast<GListStore*>(g_weak_ref_get(&ref)); }
        GWeakRef ref;
    };
    struct Level {
        std::shared_ptr<Entry> parent;
        std::unique_ptr<WeakStore> store;
    };
    std::vector<Level> levels;
    // Folders whose empty listing was scanned again since they were opened: a scan that still
    // finds nothing rewrites the listing, and that rebuild must not scan once more. A scan runs on
    // across rebuilds: stopped by one, the folder would stay empty, never scanned again.
    std::set<Uuid> scannedEmpty;
    std::map<Uuid, std::stop_source> scans;
    std::vector<Subscription> subscriptions;
    std::vector<SignalConnection> connections;

    // The rows of a project's or group's level; of any row's level, none for a row without one.
    std::vector<Entry> levelEntries(const Uuid& project, const std::optional<Uuid>& parent);
    std::optional<std::vector<Entry>> childEntries(const Entry& entry);
    // A new level for the tree list (transfer full), followed in `levels`; none for a row without one.
    GListModel* children(const std::shared_ptr<Entry>& entry);
    // Lists `entries` in `store`, keeping the items of rows listed again.
    void update(GListStore* store, std::vector<Entry> entries);
    void rebuild();
    void scheduleRebuild();
    void applyExpansion();
    // Shows the section's chosen row selected, or none, without choosing anything anew.
    void showChosenRow();
    void scheduleChosenRow();
    guint positionOf(const Uuid& row) const;
    void choose(const Entry& entry);
    std::vector<MenuItem> menu(const Entry& entry);
    void bind(GtkListItem* listItem);
    // Shows the bound row's entry.
    void fill(GtkWidget* widget);
    void unbind(GtkListItem* listItem);
    // Whether the row takes what is dragged over it (a node payload or files); the drop itself.
    bool accepts(const Entry& entry, const GValue* value);
    void drop(const Entry& entry, const GValue* value);
};

}
