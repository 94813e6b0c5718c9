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
    // Folders whose empty listing was scanned again since they were opened: a scan that still
    // finds nothing rewrites the listing, and that rebuild must not scan once more. A scan runs on
    // across rebuilds: stopped by one, the folder would stay empty, never scanned again.
    std::set<Uuid> scannedEmpty;
    std::map<Uuid, std::stop_source> scans;
    std::vector<Subscription> subscriptions;
    std::vector<SignalConnection> connections;

    GListModel* children(const Entry& entry);
    GListModel* level(const Uuid& project, const std::optional<Uuid>& parent);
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
    void unbind(GtkListItem* listItem);
    // Whether the row takes what is dragged over it (a node payload or files); the drop itself.
    bool accepts(const Entry& entry, const GValue* value);
    void drop(const Entry& entry, const GValue* value);
};

}
