/*
 * Drives a drop target from the outside by emitting the controller's "drop" signal by hand and
 * looking at what its handler was given. The fixture keeps every batch passed to a recording
 * handler in `handed`, so a test can check both the items and how often the handler ran, while the
 * handler's answer comes back as the result of `drop`. Folders and files are made in a temporary
 * folder, since a dropped location is classified by what is on disk. The later tests cover
 * lifetime against the widget and the window action "journey-drop", which exists while OSTREL_E2E
 * is "1".
 */
#include <Shell/FileDropTarget.h>

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKitTesting/ScopedEnvironment.h>
#include <PlatformKitTesting/TemporaryFolder.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::testing::ScopedEnvironment;
using ostrel::testing::TemporaryFolder;

namespace {

struct DropFixture : ::testing::Test {
    static void SetUpTestSuite() { gtk_init(); }

    // Emits the controller's "drop" with `value`, as the toolkit does when the user lets go.
    bool drop(FileDropTarget& target, const GValue* value)
    {
        gboolean accepted = FALSE;
        // The last argument receives the signal's return value, which is how a handler tells the
        // toolkit whether the drop was taken. The two 1.0 values are the pointer position.
        g_signal_emit_by_name(target.controller(), "drop", value, 1.0, 1.0, &accepted);
        return accepted;
    }

    FileDropTarget::Handler recording(bool answer)
    {
        // The closure writes into the fixture through `this`, and `answer` becomes the result of
        // the drop, so one recorder serves both accepted and refused drops.
        return [this, answer](const std::vector<OpenItem>& items) {
            handed.push_back(items);
            return answer;
        };
    }

    TemporaryFolder files;
    std::vector<std::vector<OpenItem>> handed;
};

std::string uriOf(const std::filesystem::path& path)
{
    // The buffer is freed when the function returns, after the returned string has copied it. The
    // conversion needs an absolute path.
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    return uri;
}

}

TEST_F(DropFixture, AFileListDropIsToldApartOnDisk)
{
    std::filesystem::create_directories(files / "Notes");
    files.write("a.md", "# A\n");
    // A new widget has a floating reference. Sinking it gives the test a real one, needed because
    // no parent owns the label, and the unref at the end gives it back.
    GtkWidget* widget = g_object_ref_sink(gtk_label_new("drop here"));
    FileDropTarget target(widget, recording(true));

    g_autoptr(GFile) folder = g_file_new_for_path((files / "Notes").c_str());
    g_autoptr(GFile) file = g_file_new_for_path((files / "a.md").c_str());
    g_autoptr(GFile) link = g_file_new_for_uri("https://example.org/docs/");
    GFile* dropped[] = { folder, file, link };
    GValue value = G_VALUE_INIT;
    g_value_init(&value, GDK_TYPE_FILE_LIST);
    // The value takes over the new file list without copying it, so `g_value_unset` is what frees
    // it.
    g_value_take_boxed(&value, gdk_file_list_new_from_array(dropped, G_N_ELEMENTS(dropped)));

    EXPECT_TRUE(drop(target, &value));
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 3u);
    EXPECT_EQ(handed[0][0].kind, OpenItem::Kind::folder) << "a dropped folder has no trailing slash";
    EXPECT_EQ(handed[0][0].path, files / "Notes");
    EXPECT_EQ(handed[0][1].kind, OpenItem::Kind::file);
    // The https location has no folder or file on the local disk to inspect, so it is handed on as
    // `other` and not dropped from the batch.
    EXPECT_EQ(handed[0][2].kind, OpenItem::Kind::other);
    g_value_unset(&value);
    g_object_unref(widget);
}

TEST_F(DropFixture, AnAddressListAsTextIsReadLineByLine)
{
    GtkWidget* widget = g_object_ref_sink(gtk_label_new("drop here"));
    FileDropTarget target(widget, recording(false));
    // Three lines ended by CRLF, as in a text/uri-list: the comment line is skipped, which leaves
    // two items at indexes 0 and 1.
    const std::string text = "# dragged from a browser\r\nhttps://example.org/a.md\r\n" + uriOf(files / "b.md") + "\r\n";
    GValue value = G_VALUE_INIT;
    g_value_init(&value, G_TYPE_STRING);
    g_value_set_string(&value, text.c_str());

    EXPECT_FALSE(drop(target, &value)) << "the handler took nothing, so the drop is refused";
    ASSERT_EQ(handed.size(), 1u);
    ASSERT_EQ(handed[0].size(), 2u);
    EXPECT_EQ(handed[0][0].uri, "https://example.org/a.md");
    EXPECT_EQ(handed[0][1].path, files / "b.md");

    // Text that names nothing reaches no handler.
    g_value_set_string(&value, "");
    EXPECT_FALSE(drop(target, &value));
    // 2 * 1024 * 1024 is 2,097,152 characters with no line break. The count of 1 below still stems
    // from the first drop, so neither this text nor the empty one reached the handler.
    std::string huge(2 * 1024 * 1024, 'a');
    g_value_set_string(&value, huge.c_str());
    EXPECT_FALSE(drop(target, &value));
    EXPECT_EQ(handed.size(), 1u);
    g_value_unset(&value);
    g_object_unref(widget);
}

TEST_F(DropFixture, TheTargetLeavesTheWidgetWithItsOwner)
{
    GtkWidget* widget = g_object_ref_sink(gtk_label_new("drop here"));
    auto controllerCount = [widget] {
        // The list model is a new reference on each call and is released on return, so counting
        // leaves nothing behind on the widget.
        g_autoptr(GListModel) controllers = gtk_widget_observe_controllers(widget);
        return g_list_model_get_n_items(controllers);
    };
    // Counts are compared with this starting value because a label may bring controllers of its
    // own.
    const auto before = controllerCount();
    {
        FileDropTarget target(widget, recording(true));
        EXPECT_EQ(controllerCount(), before + 1);
    }
    EXPECT_EQ(controllerCount(), before);

    // The widget may also go first.
    auto target = std::make_unique<FileDropTarget>(widget, recording(true));
    // This drops the test's reference while the target is alive, so the reset below must cope with
    // a widget that is already gone.
    g_object_unref(widget);
    target.reset();
}

TEST_F(DropFixture, JourneysDropThroughTheWindowAction)
{
    ScopedEnvironment journeys("OSTREL_E2E", "1");
    auto application = adoptGObject(gtk_application_new("org.ostrelmd.DropTests", G_APPLICATION_NON_UNIQUE));
    // Registering runs the application's startup, which has to happen before windows are added to
    // it.
    ASSERT_TRUE(g_application_register(G_APPLICATION(application.get()), nullptr, nullptr));
    auto* window = GTK_WINDOW(gtk_application_window_new(application.get()));
    auto* sidebar = gtk_label_new("sidebar");
    auto* detail = gtk_label_new("detail");
    auto* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(box), sidebar);
    gtk_box_append(GTK_BOX(box), detail);
    gtk_window_set_child(window, box);
    gtk_window_present(window);
    MainLoop::runPending();

    std::filesystem::create_directories(files / "Notes");
    auto first = std::make_unique<FileDropTarget>(sidebar, recording(true));
    int secondCalls = 0;
    // Counts its calls and answers true, so a drop that reached this target as well would show in
    // `secondCalls`.
    auto second = std::make_unique<FileDropTarget>(detail, [&](const std::vector<OpenItem>&) { return ++secondCalls > 0; });
    ASSERT_TRUE(g_action_group_has_action(G_ACTION_GROUP(window), "journey-drop"));

    const std::string folder = uriOf(files / "Notes");
    const char* uris[] = { folder.c_str(), nullptr };
    // The array ends in null, so -1 lets GLib count it. The new variant is floating and the
    // activation consumes it.
    g_action_group_activate_action(G_ACTION_GROUP(window), "journey-drop", g_variant_new_strv(uris, -1));
    ASSERT_EQ(handed.size(), 1u) << "one target per window answers";
    EXPECT_EQ(handed[0].at(0).kind, OpenItem::Kind::folder);
    EXPECT_EQ(secondCalls, 0);

    // The action goes with the target that answered it, even though `second` is still alive in the
    // same window.
    first.reset();
    EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(window), "journey-drop"));
    second.reset();
    gtk_window_destroy(window);
    MainLoop::runPending();
}

TEST_F(DropFixture, NoJourneyActionOutsideJourneys)
{
    ScopedEnvironment journeys("OSTREL_E2E", static_cast<const char*>(nullptr));
    auto application = adoptGObject(gtk_application_new("org.ostrelmd.DropTests2", G_APPLICATION_NON_UNIQUE));
    ASSERT_TRUE(g_application_register(G_APPLICATION(application.get()), nullptr, nullptr));
    auto* window = GTK_WINDOW(gtk_application_window_new(application.get()));
    auto* child = gtk_label_new("content");
    gtk_window_set_child(window, child);
    gtk_window_present(window);
    MainLoop::runPending();
    // This target is destroyed at the end of the test, after its window.
    FileDropTarget target(child, recording(true));
    EXPECT_FALSE(g_action_group_has_action(G_ACTION_GROUP(window), "journey-drop"));
    gtk_window_destroy(window);
    MainLoop::runPending();
}
