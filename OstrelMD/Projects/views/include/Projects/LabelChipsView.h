#pragma once

#include <Projects/ShownLabel.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace ostrel {

class UndoManager;

// A capsule with a coloured dot and the name: filled for a library label, outlined for a tag of
// the file.
GtkWidget* labelChip(const ShownLabel& label);
// The first `limit` chips and "+N" for the rest; hidden for an empty list.
GtkWidget* labelChips(const std::vector<ShownLabel>& labels, std::size_t limit);
// Up to three dots and "+N"; hidden for an empty list.
GtkWidget* labelDots(const std::vector<ShownLabel>& labels);

// The labels row of the document info panel: the labels and tags of one document, a Labels
// submenu to add and remove, and a remove button on each library label. Redraws when the
// labels, assignments or tags change. The model outlives it.
class InfoLabelsRow {
public:
    InfoLabelsRow(AppModel& model, Uuid pointer, UndoManager* undoManager);
    ~InfoLabelsRow();
    InfoLabelsRow(const InfoLabelsRow&) = delete;
    InfoLabelsRow& operator=(const InfoLabelsRow&) = delete;

    GtkWidget* widget() const { return m_root.get(); }

private:
    void rebuild();

    AppModel& m_model;
    Uuid m_pointer;
    UndoManager* m_undoManager;
    GObjectPtr<GtkWidget> m_root;
    GtkWidget* m_list = nullptr;
    GtkWidget* m_menuButton = nullptr;
    std::vector<Subscription> m_subscriptions;
};

}
