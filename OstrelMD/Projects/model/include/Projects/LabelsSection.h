#pragma once

#include <Projects/IconTarget.h>

#include <LibraryBrowser/MenuItem.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Uuid.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel {

class UndoManager;

// The label rows of the sidebar: symbol, name and document count of each label, the rows'
// menus, and reordering by dragging. The prompts the menus open (rename, icon, delete
// confirmation) belong to the sidebar; the section only asks for them.
class LabelsSection {
public:
    static constexpr const char* title = "Labels";
    static constexpr const char* emptyText = "No labels";

    struct Prompts {
        // "Rename…": the label, its present name prefilled.
        std::function<void(const LabelSummary&)> rename;
        // "Change Icon…".
        std::function<void(const IconTarget&)> changeIcon;
        // "Delete Label…" for a label that documents carry: the label and their number.
        std::function<void(const LabelSummary&, std::int64_t count)> confirmDeletion;
    };

    struct Row {
        Uuid id;
        std::string name;
        // The symbol drawn (the label's own, its name's suggestion, or "tag").
        std::string symbol;
        std::optional<std::string> tint;
        std::int64_t count = 0;

        friend bool operator==(const Row&, const Row&) = default;
    };

    LabelsSection(AppModel& model, Prompts prompts, UndoManager* undoManager = nullptr)
        : m_model(model)
        , m_prompts(std::move(prompts))
        , m_undoManager(undoManager)
    {
    }

    void setUndoManager(UndoManager* undoManager) { m_undoManager = undoManager; }

    // Without `counted` nothing is counted and every count is 0: the rows as a window shows
    // them before its counts are ready.
    std::vector<Row> rows(bool counted = true) const;
    // Rename…, Change Icon…, Colour (the present one checked), a divider, Delete Label….
    std::vector<MenuItem> menu(const Uuid& label) const;
    // Deletes at once a label no document carries; asks first for one that some carry.
    void deleteLabel(const Uuid& label) const;
    // Rows dropped before `destination` (an index of the list before the move); only the first
    // source moves.
    void move(const std::set<int>& sources, int destination) const;

private:
    const LabelSummary* find(const Uuid& label) const;

    AppModel& m_model;
    Prompts m_prompts;
    UndoManager* m_undoManager;
};

}
