#pragma once

#include <MovedAndMissing/MovedAndMissingSection.h>
#include <MovedAndMissing/RelativeTimesTicker.h>

#include <PlatformKit/Subscription.h>

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
class UndoManager;

// The "Moved and Missing" part of the sidebar: a header with the count and the options menu,
// then one row per notice with its menu and a "Clear" button. Hidden while there is no notice. A
// notice's row stays while the notice is listed, and shows what changed in it.
class MovedAndMissingSectionView {
public:
    MovedAndMissingSectionView(AppModel& model, MovedAndMissingSection& section, UndoManager* undo);
    ~MovedAndMissingSectionView();
    MovedAndMissingSectionView(const MovedAndMissingSectionView&) = delete;
    MovedAndMissingSectionView& operator=(const MovedAndMissingSectionView&) = delete;

    GtkWidget* widget() const { return m_root; }
    GtkLabel* countLabel() const { return m_count; }
    GtkListBox* list() const { return m_list; }
    // The options menu's buttons, in menu order (dividers left out).
    std::vector<GtkButton*> optionButtons() const;
    // A row's menu buttons, in menu order (dividers left out); the popover is built on demand.
    std::vector<GtkButton*> rowMenuButtons(std::size_t row);

private:
    // A notice's row and what it shows; its relative time is brought up to date while it stands.
    struct ShownNotice {
        GtkWidget* row = nullptr;
        GtkWidget* icon = nullptr;
        GtkLabel* name = nullptr;
        GtkLabel* messageLabel = nullptr;
        GtkLabel* label = nullptr;
        GtkMenuButton* menu = nullptr;
        bool made = false;
        Notice notice;
        std::vector<std::string> projects;
        std::string message;
        std::vector<MovedAndMissingSection::MenuItem> menuItems;
        std::string accessible;
    };

    void refresh();
    static ShownNotice makeRow();
    void showNotice(ShownNotice& shown, const Notice& notice, std::chrono::system_clock::time_point now);
    // "36 seconds ago" must not stand for minutes: the shown times are brought up to date as
    // often as the youngest notice needs.
    std::vector<std::chrono::system_clock::time_point> detailTimes() const;
    void updateDetails();
    GtkWidget* menuPopover(const std::vector<MovedAndMissingSection::MenuItem>& items, const std::optional<Notice>& notice);

    AppModel& m_model;
    MovedAndMissingSection& m_section;
    UndoManager* m_undo;
    GtkWidget* m_root = nullptr;
    GtkLabel* m_count = nullptr;
    GtkMenuButton* m_options = nullptr;
    GtkListBox* m_list = nullptr;
    std::vector<MovedAndMissingSection::MenuItem> m_optionsItems;
    bool m_optionsShown = false;
    std::vector<ShownNotice> m_shown;
    RelativeTimesTicker m_detailTicker { [this] { return detailTimes(); }, [this] { updateDetails(); } };
    // Acts posted from a menu check this first.
    std::shared_ptr<bool> m_aliveToken = std::make_shared<bool>(true);
    Subscription m_notices;
};

}
