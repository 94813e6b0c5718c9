#pragma once

#include <LibraryBrowser/DocumentCellParts.h>
#include <LibraryBrowser/LibraryListPipeline.h>
#include <LibraryBrowser/OpenedTimeLabels.h>
#include <LibraryBrowser/ThumbnailLoader.h>

#include <PlatformKit/GObjectPtr.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace ostrel {

// The document list as cards: a GtkGridView whose cards are made as they scroll into view and
// whose pictures load through the thumbnail loader only for cards on screen.
class LibraryCardsView {
public:
    using Locate = std::function<std::optional<std::filesystem::path>(const LibraryDocument&)>;

    LibraryCardsView(LibraryListPipeline& pipeline, std::function<std::vector<LibraryDocument>()> documents, ThumbnailLoader& thumbnails,
        Locate locate);
    ~LibraryCardsView();
    LibraryCardsView(const LibraryCardsView&) = delete;
    LibraryCardsView& operator=(const LibraryCardsView&) = delete;

    GtkWidget* widget() const { return m_root.get(); }
    void refresh();
    // Shows rows already filtered, searched and sorted. Before the grid is first drawn it takes
    // the first page of them; the rest follow a page at a time once it has been. Once drawn, the
    // cards of documents still listed stay and show what changed.
    void show(std::vector<LibraryDocument> rows);
    const std::vector<LibraryDocument>& rows() const { return m_rows; }

    // What the list does when a card is opened (double click, Return), when the highlighted
    // cards change, and for a card's context menu (the card's widget and the click point).
    struct Interaction {
        std::function<void(const LibraryDocument&)> open;
        std::function<void(std::set<LibraryDocument::Target>)> picked;
        std::function<void(GtkWidget*, const LibraryDocument&, double, double)> menu;
    };
    void setInteraction(Interaction interaction) { m_interaction = std::move(interaction); }
    // Highlights exactly the cards of `targets`, without telling `picked`.
    void setPicked(const std::set<LibraryDocument::Target>& targets);
    void scrollTo(guint row);
    GtkSelectionModel* selection() const { return m_selection; }
    // The labels and location line of each card; `parts` must outlive the view. Shown from the
    // next rows on.
    void setCellParts(const DocumentCellParts* parts) { m_parts = parts; }

    struct Binding;

private:
    void fillAfterFirstDraw();
    void stopFilling();
    void append(guint count, guint replacing = 0);
    void change(std::vector<LibraryDocument> rows);
    static gboolean fillNextPage(gpointer data);

    LibraryListPipeline& m_pipeline;
    std::function<std::vector<LibraryDocument>()> m_documents;
    ThumbnailLoader& m_thumbnails;
    Locate m_locate;
    std::vector<LibraryDocument> m_rows;
    GObjectPtr<GtkWidget> m_root;
    GObjectPtr<GListStore> m_store;
    GtkSelectionModel* m_selection = nullptr;
    GtkWidget* m_grid = nullptr;
    // Owned by the card factory, which lives as long as the grid.
    Binding* m_binding = nullptr;
    Interaction m_interaction;
    const DocumentCellParts* m_parts = nullptr;
    bool m_settingPicked = false;
    // The subtitle label of each bound card, with the row it shows.
    OpenedTimeLabels m_subtitles;
    std::set<LibraryDocument::Target> m_picked;
    guint m_filled = 0;
    guint m_drawnTick = 0;
    guint m_filling = 0;
    // The grid's items that show a card now.
    std::unordered_set<GtkListItem*> m_bound;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
