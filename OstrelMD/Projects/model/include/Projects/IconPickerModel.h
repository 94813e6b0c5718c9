#pragma once

#include <Projects/IconCatalogue.h>
#include <Projects/IconTarget.h>

#include <AppModel/AppModel.h>
#include <PlatformKit/Logger.h>

#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class UndoManager;

// The icon picker of a project, label or tree node: a searchable catalogue grid and an
// Automatic choice. Nothing is written before Done.
class IconPickerModel {
public:
    static constexpr const char* searchPlaceholder = "Search icons";
    static constexpr const char* noMatches = "No icons match";

    // Preselects the target's stored icon (Automatic when it has none).
    IconPickerModel(AppModel& model, IconTarget target);

    const IconTarget& target() const { return m_target; }
    // None: Automatic.
    std::optional<std::string> chosen;
    std::string search;

    // "Icon for “Name”".
    std::string title() const;
    // The chosen symbol, or the target's automatic one.
    std::string previewSymbol() const;
    // The Automatic row shows only while the search field is exactly empty.
    bool showsAutomatic() const { return search.empty(); }
    // "From the name" for a project or label, "Its usual icon" for a node.
    std::string automaticNote() const;
    std::vector<IconGroup> groups() const { return IconCatalogue::search(search); }
    bool isSelected(const std::optional<std::string>& symbol) const { return chosen == symbol; }
    // The entry's first four keywords joined with ", ".
    static std::string tooltip(const IconEntry& entry);

    // Done: writes the choice, even when unchanged, under "Change Icon".
    void applyChoice(UndoManager* undoManager) const;

private:
    AppModel& m_model;
    IconTarget m_target;
    Logger m_log { LogCategory::app };
};

}
