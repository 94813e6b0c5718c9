#pragma once

#include <DocumentView/DocumentDetail.h>
#include <DocumentView/DocumentToolbarFit.h>
#include <DocumentView/PaneInfoButton.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>
#include <PlatformKit/Subscription.h>

#include <adwaita.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ostrel {

// The loaded document's items for the reader window's header bar: the Read / Edit / Split
// picker with Focus and Zivodav Eror, Add to Project, Share or export, document info, the outline
// button and, for a GitHub document, Download a Copy. Hidden while no document is loaded. Takes
// the room the header bar leaves it: what does not fit goes into its overflow menu.
// Main thread; lives as long as its window.
class DocumentToolbar {
public:
    struct Actions {
        // Shows or hides the window's outline; `outlineShown` answers whether it is shown.
        std::function<void()> showOutline;
        std::function<bool()> outlineShown;
        // What the document info needs of the application; without a pool there is no info button.
        PaneInfoButton::Environment info;
        // The themed icon names of a symbol ("doc.text") and of a project's symbol, for the
        // menus' items; unset, the items show none.
        std::function<std::string(std::string_view symbol)> iconName;
        std::function<std::string(const ProjectSummary&)> projectIconName;
    };

    DocumentToolbar(DocumentDetail& pane, Actions actions);
    ~DocumentToolbar();
    DocumentToolbar(const DocumentToolbar&) = delete;
    DocumentToolbar& operator=(const DocumentToolbar&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    // The window's title stands before the tools, with no document as well, and takes the room
    // they leave it; the tools give way before it down to a few letters of it.
    void showTitle(GtkWidget* title);
    // The window tells when its outline was shown or hidden (the button's help text follows).
    void outlineChanged();

    // For tests.
    GtkToggleButton* modeButton(WindowState::Mode mode) const { return m_modes.at(mode); }
    GtkWidget* downloadButton() const { return m_download; }
    GtkWidget* outlineButton() const { return m_outline; }
    PaneInfoButton* info() const { return m_info.get(); }
    GtkWidget* focusButton() const { return m_focus; }
    GtkWidget* shareButton() const { return m_share; }
    GtkWidget* moreButton() const { return m_more; }
    // Lays the toolbar out for `width` pixels, as the header bar's allocation does.
    void fit(int width);
    // The overflow menu as built now: item labels in order.
    std::vector<std::string> overflowItems();
    // The Add to Project menu as built now: item labels in order ("" for the divider).
    // The Share menu's "Share Markdown" goes to the window's share command, as File › Share does.
    std::vector<std::string> addToProjectItems();
    GActionGroup* actions() const { return G_ACTION_GROUP(m_actions.get()); }

private:
    void rebuild();
    GtkWidget* itemWidget(DocumentToolbarFit::Item item) const;
    void showFitting();
    // The mode picker's titles, or its symbols alone.
    void showModeForm(bool narrow);
    // The room the title keeps before the tools give way, whatever its length.
    int titleKeptWidth() const;
    GMenuModel* buildProjectMenu();
    GMenuModel* buildOverflowMenu();
    void addAction(const char* name, const GVariantType* parameter, std::function<void(GVariant*)> run);

    DocumentDetail& m_pane;
    Actions m_callbacks;
    GObjectPtr<GtkWidget> m_root;
    // The title, when shown, and the row of tools.
    GtkBox* m_line = nullptr;
    GtkBox* m_row = nullptr;
    GtkWidget* m_title = nullptr;
    GObjectPtr<GSimpleActionGroup> m_actions;
    std::map<WindowState::Mode, GtkToggleButton*> m_modes;
    struct ModeFace {
        GtkWidget* label;
        GtkWidget* icon;
    };
    std::map<WindowState::Mode, ModeFace> m_modeFaces;
    GtkBox* m_modeBox = nullptr;
    GtkWidget* m_focus = nullptr;
    GtkWidget* m_desk = nullptr;
    GtkWidget* m_addToProject = nullptr;
    GtkWidget* m_share = nullptr;
    std::unique_ptr<PaneInfoButton> m_info;
    GtkWidget* m_outline = nullptr;
    GtkWidget* m_download = nullptr;
    GtkWidget* m_more = nullptr;
    GObjectPtr<GMenu> m_projectMenu;
    GObjectPtr<GMenu> m_shareMenu;
    GObjectPtr<GMenu> m_overflowMenu;
    // The items the document offers now, what the last width left out, and that width (none yet).
    std::vector<DocumentToolbarFit::Item> m_offered;
    std::vector<DocumentToolbarFit::Item> m_overflowing;
    std::vector<DocumentToolbarFit::Item> m_narrowed;
    int m_width = -1;
    bool m_updating = false;
    std::vector<SignalConnection> m_connections;
    std::vector<Subscription> m_subscriptions;
    std::vector<Subscription> m_editorSubscriptions;
};

}
