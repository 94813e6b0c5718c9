#pragma once

#include <LibraryBrowser/AppModelMenuContext.h>
#include <LibraryBrowser/DocumentCellParts.h>
#include <LibraryBrowser/LibraryScope.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/Observable.h>
#include <PlatformKit/Uuid.h>

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

class AppModel;
struct AppServices;
class LibraryCardsView;
class LibraryDocumentActions;
class LibraryListModel;
class LibraryTableView;

// What the reader window does for the list's buttons.
struct LibraryListActions {
    std::function<void()> openFile;
    std::function<void()> addFolder;
    // Show this pointer in edit mode.
    std::function<void(const Uuid&)> edit;
};

// The document list of one library scope (cards, previews or table, with search, sort and
// filters). Picking a document writes the window's selection. Main thread; the window, model and
// selection outlive it.
class LibraryListView {
public:
    LibraryListView(GtkWindow* window, AppModel& model, AppServices services,
        Observable<std::optional<Uuid>>& selection, LibraryListActions actions);
    ~LibraryListView();
    LibraryListView(const LibraryListView&) = delete;
    LibraryListView& operator=(const LibraryListView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    void setScope(const LibraryScope& scope);
    // Scrolls to this document once it is listed.
    void reveal(const Uuid& pointer);

    // The parts of the document menu that other subsystems and the window supply.
    void setMenuHooks(DocumentMenuHooks hooks);
    // Puts the filter menu (labels, or projects in a label scope) before the style picker.
    void setFilterMenu(GtkWidget* menu);
    // How the cards and rows draw a document's labels (chips, dots), and the text that says when
    // they change; the rows are shown again.
    void setLabelViews(decltype(DocumentCellParts::labelChips) chips, decltype(DocumentCellParts::labelDots) dots,
        decltype(DocumentCellParts::labelsKey) key = {});
    // The list's state, for the filter menus and the prompts its requests ask for.
    LibraryListModel& model();
    LibraryDocumentActions& documentActions();

    // For tests: the search field, the two document views and the content page shown
    // ("home-empty", "no-documents", "no-results", "cards" or "table").
    GtkSearchEntry* searchEntry() const;
    LibraryCardsView& cards() const;
    LibraryTableView& table() const;
    std::string shownPage() const;
    // Shows the context menu of these documents at a point of the list; gives the menu shown.
    GMenuModel* popupMenu(const std::vector<LibraryDocument::Target>& targets, double x = 0, double y = 0);

private:
    struct State;
    GObjectPtr<GtkWidget> m_root;
    std::unique_ptr<State> m_state;
};

}
