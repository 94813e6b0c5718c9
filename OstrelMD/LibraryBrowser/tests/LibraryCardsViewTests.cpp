#include "FakeLibrarySource.h"

#include <LibraryBrowser/DocumentPicture.h>
#include <LibraryBrowser/LibraryCardsView.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrel {
namespace {

// What a grid is made with: a folder for the notes' files, the list's pipeline, and the
// thumbnails' loader on a pool of `workers` threads.
struct CardsSetUp {
    explicit CardsSetUp(std::size_t workers)
        : pool(workers)
    {
        gtk_init();
    }

    testing::TemporaryFolder folder;
    testing::FakeLibrarySource source;
    LibraryListPipeline pipeline { source };
    WorkerPool pool;
    ThumbnailLoader thumbnails { pool };
};

// The cards of `documents`, each file at its path, on screen in a window of that size.
struct ShownCards {
    ShownCards(LibraryListPipeline& pipeline, std::vector<LibraryDocument>& documents, ThumbnailLoader& thumbnails,
        int width, int height)
        : view(pipeline, [&documents] { return documents; }, thumbnails,
              [](const LibraryDocument& document) -> std::optional<std::filesystem::path> { return document.path; })
        , window(GTK_WINDOW(gtk_window_new()))
    {
        gtk_window_set_default_size(window, width, height);
        gtk_window_set_child(window, view.widget());
        gtk_window_present(window);
    }
    ~ShownCards() { gtk_window_destroy(window); }

    LibraryCardsView view;
    GtkWindow* window;
};

GtkWidget* firstOverlay(GtkWidget* widget)
{
    if (GTK_IS_OVERLAY(widget))
        return widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
        if (GtkWidget* found = firstOverlay(child))
            return found;
    }
    return nullptr;
}

// The widget as the toolkit draws it, as grey levels over white (what shows through is white).
struct Drawing {
    int width = 0;
    int height = 0;
    std::vector<double> grey;

    static Drawing of(GtkWidget* widget)
    {
        Drawing drawing { gtk_widget_get_width(widget), gtk_widget_get_height(widget), {} };
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, drawing.width, drawing.height);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(gtk_widget_get_native(widget)), node, nullptr);
        // Premultiplied blue, green, red and alpha, in the machine's byte order.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(drawing.width) * drawing.height * 4);
        gdk_texture_download(texture, bytes.data(), static_cast<gsize>(drawing.width) * 4);
        for (std::size_t pixel = 0; pixel < bytes.size(); pixel += 4) {
            double white = 255.0 - bytes[pixel + 3];
            drawing.grey.push_back(0.0722 * (bytes[pixel] + white) + 0.7152 * (bytes[pixel + 1] + white) + 0.2126 * (bytes[pixel + 2] + white));
        }
        g_object_unref(texture);
        gsk_render_node_unref(node);
        g_object_unref(paintable);
        return drawing;
    }

    double at(int x, int y) const { return grey[static_cast<std::size_t>(y) * width + x]; }
};

// `count` notes written in `folder`, named so that they sort in the order they were made.
std::vector<LibraryDocument> writeNotes(testing::TemporaryFolder& folder, int count)
{
    std::vector<LibraryDocument> documents;
    for (int index = 0; index < count; ++index) {
        LibraryDocument document;
        document.target = LibraryDocument::Target::pointer(Uuid::random());
        document.name = "note" + std::to_string(1000 + index) + ".md";
        document.path = folder.write(document.name, "# Note " + std::to_string(index) + "\n").string();
        documents.push_back(document);
    }
    return documents;
}

void collectPictures(GtkWidget* widget, std::vector<GtkPicture*>& into)
{
    if (GTK_IS_PICTURE(widget))
        into.push_back(GTK_PICTURE(widget));
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectPictures(child, into);
}

// Each card's widget by the name it shows.
void collectCards(GtkWidget* widget, std::map<std::string, GtkWidget*>& into)
{
    if (g_strcmp0(gtk_widget_get_name(widget), "library.card") == 0 && gtk_widget_get_mapped(widget)) {
        std::vector<GtkWidget*> pending { widget };
        while (!pending.empty()) {
            GtkWidget* next = pending.back();
            pending.pop_back();
            if (GTK_IS_LABEL(next) && gtk_widget_has_css_class(next, "library-card-name")) {
                into[gtk_label_get_text(GTK_LABEL(next))] = widget;
                return;
            }
            for (GtkWidget* child = gtk_widget_get_first_child(next); child; child = gtk_widget_get_next_sibling(child))
                pending.push_back(child);
        }
    }
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child))
        collectCards(child, into);
}

using Cards = std::map<std::string, GtkWidget*>;

// The cards the view shows, by document name, once `ready` holds for them (within ten seconds).
bool cardsShown(ShownCards& shown, Cards& cards, const std::function<bool(const Cards&)>& ready)
{
    return MainLoop::runUntil([&] {
        cards.clear();
        collectCards(shown.view.widget(), cards);
        return ready(cards);
    }, 100000, std::chrono::seconds(10));
}

std::vector<std::string> namesOf(const std::vector<LibraryDocument>& rows)
{
    std::vector<std::string> names;
    for (const auto& row : rows)
        names.push_back(row.name);
    return names;
}

TEST(LibraryCardsView, ARefreshKeepsTheCardsOfDocumentsStillListed)
{
    CardsSetUp setUp(1);
    auto documents = writeNotes(setUp.folder, 4);
    ShownCards shown(setUp.pipeline, documents, setUp.thumbnails, 900, 700);
    Cards before;
    ASSERT_TRUE(cardsShown(shown, before, [](const Cards& found) { return found.size() == 4; }));
    gtk_selection_model_select_item(shown.view.selection(), 0, TRUE);

    // One renamed that now sorts last, one gone, one come that sorts first.
    documents[1].name = "note9999.md";
    documents.erase(documents.begin() + 2);
    LibraryDocument added;
    added.target = LibraryDocument::Target::pointer(Uuid::random());
    added.name = "note0500.md";
    added.path = setUp.folder.write(added.name, "# Added\n").string();
    documents.push_back(added);
    shown.view.refresh();
    EXPECT_EQ(namesOf(shown.view.rows()), (std::vector<std::string> { "note0500.md", "note1000.md", "note1003.md", "note9999.md" }));
    Cards after;
    ASSERT_TRUE(cardsShown(shown, after, [](const Cards& found) { return found.size() == 4 && found.contains("note9999.md"); }));
    // Its card stays with every document still listed, the renamed one's too, wherever it stands.
    EXPECT_EQ(after["note1000.md"], before["note1000.md"]);
    EXPECT_EQ(after["note1003.md"], before["note1003.md"]);
    EXPECT_EQ(after["note9999.md"], before["note1001.md"]);
    EXPECT_FALSE(after.contains("note1001.md"));
    EXPECT_FALSE(after.contains("note1002.md"));
    // The selected card stays selected where it now stands.
    EXPECT_TRUE(gtk_selection_model_is_selected(shown.view.selection(), 1));
    EXPECT_FALSE(gtk_selection_model_is_selected(shown.view.selection(), 0));
}

// What assistive technologies read a card's cell by (the cell holds the card); empty where it
// reads `name`, else what was wrong.
std::string cellNameMismatch(GtkWidget* card, const char* name)
{
    char* wrong = gtk_test_accessible_check_property(GTK_ACCESSIBLE(gtk_widget_get_parent(card)), GTK_ACCESSIBLE_PROPERTY_LABEL, name);
    std::string text = wrong ? wrong : "";
    g_free(wrong);
    return text;
}

TEST(LibraryCardsView, EachCardsCellIsReadByItsDocumentsNameAndItsPictureIsLeftOut)
{
    CardsSetUp setUp(1);
    auto documents = writeNotes(setUp.folder, 2);
    ShownCards shown(setUp.pipeline, documents, setUp.thumbnails, 900, 700);
    Cards cards;
    ASSERT_TRUE(cardsShown(shown, cards, [](const Cards& found) { return found.size() == 2; }));
    for (const auto& [name, card] : cards) {
        EXPECT_EQ(cellNameMismatch(card, name.c_str()), "") << name;
        std::vector<GtkPicture*> pictures;
        collectPictures(card, pictures);
        ASSERT_EQ(pictures.size(), 1u);
        EXPECT_TRUE(gtk_test_accessible_has_state(GTK_ACCESSIBLE(pictures.front()), GTK_ACCESSIBLE_STATE_HIDDEN)) << name;
    }

    // Renamed, a document's card stays and its cell follows the new name.
    GtkWidget* renamed = cards["note1001.md"];
    documents[1].name = "note9999.md";
    shown.view.refresh();
    ASSERT_TRUE(cardsShown(shown, cards, [](const Cards& found) { return found.contains("note9999.md"); }));
    ASSERT_EQ(cards["note9999.md"], renamed);
    EXPECT_EQ(cellNameMismatch(renamed, "note9999.md"), "");
}

TEST(LibraryCardsView, CardsOnScreenLoadTheirPicturesIntoTheCache)
{
    CardsSetUp library { 1 };
    auto documents = writeNotes(library.folder, 3);
    documents[2].remote = true;
    ShownCards shown(library.pipeline, documents, library.thumbnails, 800, 600);
    auto& view = shown.view;

    // The two local documents are drawn; the GitHub document keeps its placeholder.
    EXPECT_TRUE(MainLoop::runUntil([&] { return library.thumbnails.cache().count() == 2; }, 1000000, std::chrono::seconds(20)));
    EXPECT_EQ(view.rows().size(), 3u);

    // The cache keeps whole pages; a card shows a copy no larger than the card.
    std::vector<GtkPicture*> pictures;
    auto shownPictures = [&] {
        pictures.clear();
        collectPictures(view.widget(), pictures);
        std::erase_if(pictures, [](GtkPicture* picture) { return !gtk_picture_get_paintable(picture); });
        // A picture can get its page before the frame that gives it a size.
        return pictures.size() == 2 && std::ranges::all_of(pictures, [](GtkPicture* picture) { return gtk_widget_get_width(GTK_WIDGET(picture)) > 0; });
    };
    ASSERT_TRUE(MainLoop::runUntil(shownPictures, 1000000, std::chrono::seconds(20)));
    for (auto* picture : pictures) {
        GdkPaintable* paintable = gtk_picture_get_paintable(picture);
        const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(picture));
        EXPECT_GT(gdk_paintable_get_intrinsic_width(paintable), 0);
        EXPECT_LE(gdk_paintable_get_intrinsic_width(paintable), gtk_widget_get_width(GTK_WIDGET(picture)) * scale);
        EXPECT_LE(gdk_paintable_get_intrinsic_height(paintable), gtk_widget_get_height(GTK_WIDGET(picture)) * scale);
    }
    EXPECT_STREQ(DocumentPicture::symbolName(documents[2]), "ostrel-arrow.triangle.branch-symbolic");
    documents[0].state = PointerState::missing;
    EXPECT_STREQ(DocumentPicture::symbolName(documents[0]), "dialog-warning-symbolic");
}

// The pictures of the cards the grid has made: on screen and with a picture, off screen and
// still holding one.
struct CardPictures {
    int shownDrawn = 0;
    int shownBlank = 0;
    int hiddenDrawn = 0;

    static CardPictures of(GtkWidget* view)
    {
        std::vector<GtkPicture*> pictures;
        collectPictures(view, pictures);
        CardPictures counts;
        for (auto* picture : pictures) {
            bool drawn = gtk_picture_get_paintable(picture) != nullptr;
            if (gtk_widget_get_mapped(GTK_WIDGET(picture)))
                (drawn ? counts.shownDrawn : counts.shownBlank) += 1;
            else
                counts.hiddenDrawn += drawn ? 1 : 0;
        }
        return counts;
    }
};

TEST(LibraryCardsView, OnlyCardsOnScreenHoldTheirPictures)
{
    CardsSetUp library { 2 };
    auto documents = writeNotes(library.folder, 400);
    ShownCards shown(library.pipeline, documents, library.thumbnails, 640, 480);
    GtkWidget* view = shown.view.widget();
    auto settled = [&] {
        auto counts = CardPictures::of(view);
        return counts.shownDrawn > 0 && counts.shownBlank == 0;
    };
    ASSERT_TRUE(MainLoop::runUntil(settled, 1000000, std::chrono::seconds(20)));

    // The grid keeps cards bound beyond the screen; scrolled to the end, the cards of the first
    // screen hold no picture any more.
    // The grid's height is an estimate until it has laid out more rows: the end is asked for
    // again as it grows, as a scroll bar dragged to the bottom follows it. The end is on screen
    // once the last card's picture has been drawn; the cache's count cannot tell, as a busy
    // machine can have the grid lay out so many cards first that the cache, bounded by bytes,
    // drops a picture for each one it takes.
    GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(view));
    auto toTheEnd = [&] { gtk_adjustment_set_value(adjustment, gtk_adjustment_get_upper(adjustment)); };
    const LibraryDocument::Target last = shown.view.rows().back().target;
    ASSERT_TRUE(MainLoop::runUntil([&] {
        toTheEnd();
        return settled() && library.thumbnails.cache().find(last).has_value();
    }, 1000000, std::chrono::seconds(20)));
    auto atEnd = CardPictures::of(view);
    EXPECT_EQ(atEnd.hiddenDrawn, 0);

    // Back at the top, the first cards show their pictures again.
    gtk_adjustment_set_value(adjustment, 0);
    EXPECT_TRUE(MainLoop::runUntil([&] { return settled() && CardPictures::of(view).hiddenDrawn == 0; }, 1000000,
        std::chrono::seconds(20)));
}

TEST(LibraryCardsView, AWhitePageHasAVisibleEdgeOnTheWhiteGrid)
{
    CardsSetUp library { 1 };
    LibraryDocument document;
    document.target = LibraryDocument::Target::pointer(Uuid::random());
    document.name = "blank.md";
    document.path = library.folder.write(document.name, "\n").string();
    std::vector<LibraryDocument> documents { document };
    ShownCards shown(library.pipeline, documents, library.thumbnails, 400, 320);
    auto& view = shown.view;
    ASSERT_TRUE(MainLoop::runUntil([&] { return library.thumbnails.cache().count() == 1; }, 1000000, std::chrono::seconds(20)));
    // The picture reaches its card on screen, and the window draws it: its style follows in the
    // frames after.
    ASSERT_TRUE(MainLoop::runUntil([&] {
        std::vector<GtkPicture*> pictures;
        collectPictures(view.widget(), pictures);
        return std::ranges::any_of(pictures, [](GtkPicture* picture) {
            return gtk_picture_get_paintable(picture) && gtk_widget_get_mapped(GTK_WIDGET(picture))
                && gtk_widget_get_width(GTK_WIDGET(picture)) > 0;
        });
    }, 1000000, std::chrono::seconds(20)));
    int frames = 0;
    guint ticking = gtk_widget_add_tick_callback(view.widget(), [](GtkWidget*, GdkFrameClock*, gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
    }, &frames, nullptr);
    ASSERT_TRUE(MainLoop::runUntil([&] { return frames >= 3; }, 1000000, std::chrono::seconds(20)));
    gtk_widget_remove_tick_callback(view.widget(), ticking);

    GtkWidget* thumbnail = firstOverlay(view.widget());
    ASSERT_NE(thumbnail, nullptr);
    graphene_rect_t bounds;
    ASSERT_TRUE(gtk_widget_compute_bounds(thumbnail, view.widget(), &bounds));
    Drawing drawing = Drawing::of(view.widget());
    int left = static_cast<int>(bounds.origin.x);
    int middle = static_cast<int>(bounds.origin.y + bounds.size.height / 2);
    ASSERT_GE(left, 2);
    // The lightest pixels beside the edge, outside and inside: text on the page or the shadow
    // next to the edge do not count.
    auto lightest = [&](int from, int to) {
        double value = 0;
        for (int x = std::max(from, 0); x < std::min(to, drawing.width); ++x)
            value = std::max(value, drawing.at(x, middle));
        return value;
    };
    double grid = lightest(0, left);
    double edge = drawing.at(left, middle);
    double page = lightest(left + 4, left + 16);
    // The page and the grid are both near white; the edge between them is not.
    EXPECT_GT(page, 230.0);
    EXPECT_GT(grid, 230.0);
    EXPECT_LT(edge, page - 20.0) << "edge " << edge << ", page " << page;
    EXPECT_LT(edge, grid - 20.0) << "edge " << edge << ", grid " << grid;
}

// A long list gives the grid its first page before the grid is drawn and the rest once it has
// been: every row ends up in the grid, in order, with the highlight of rows picked before they
// came; a row asked to scroll into view comes with all before it at once.
TEST(LibraryCardsView, ALongListComesAPageAtATimeAndWhole)
{
    CardsSetUp library { 1 };
    auto documents = writeNotes(library.folder, 400);
    ShownCards shown(library.pipeline, documents, library.thumbnails, 640, 480);
    auto& view = shown.view;
    auto* grid = G_LIST_MODEL(view.selection());
    auto filled = [&] { return g_list_model_get_n_items(grid); };
    EXPECT_LT(filled(), 100u);
    view.setPicked({ documents[0].target, documents[350].target });

    ASSERT_TRUE(MainLoop::runUntil([&] { return filled() == 400; }, 1000000, std::chrono::seconds(20)));
    EXPECT_EQ(view.rows().size(), 400u);
    EXPECT_TRUE(gtk_selection_model_is_selected(view.selection(), 0));
    EXPECT_TRUE(gtk_selection_model_is_selected(view.selection(), 350));
    EXPECT_FALSE(gtk_selection_model_is_selected(view.selection(), 349));

    // Shown again while the grid is on screen, the rows come whole at once.
    view.show(documents);
    EXPECT_EQ(filled(), 400u);

    // A new list for a grid that is not on screen starts with its first page again; scrolling
    // to a row past it brings every row in at once.
    gtk_widget_set_visible(GTK_WIDGET(shown.window), FALSE);
    view.show(documents);
    ASSERT_LT(filled(), 300u);
    view.scrollTo(300);
    EXPECT_EQ(filled(), 400u);
}

}
}
