#pragma once

#include <LibraryBrowser/LibraryListPipeline.h>
#include <LibraryBrowser/ThumbnailLoader.h>

#include <PlatformKit/GObjectPtr.h>

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
    const std::vector<LibraryDocument>& rows() const { return m_rows; }

    // The placeholder's icon name for a document: GitHub files, missing files, other documents.
    static const char* placeholderIcon(const LibraryDocument& document);

    struct Binding;

private:
    LibraryListPipeline& m_pipeline;
    std::function<std::vector<LibraryDocument>()> m_documents;
    ThumbnailLoader& m_thumbnails;
    Locate m_locate;
    std::vector<LibraryDocument> m_rows;
    GObjectPtr<GtkWidget> m_root;
    GObjectPtr<GListStore> m_store;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
