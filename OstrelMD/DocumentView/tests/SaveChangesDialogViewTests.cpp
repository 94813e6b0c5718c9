#include <DocumentView/SaveChangesDialog.h>

#include "DisplayInput.h"
#include "WindowTestSupport.h"

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKitTesting/MainLoopRun.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

constexpr gint64 millisecond = G_TIME_SPAN_MILLISECOND;

class SaveChangesDialogViewTest : public ::testing::Test {
protected:
    SaveChangesDialogViewTest()
    {
        gtk_window_present(parent.get());
        ask();
    }
    ~SaveChangesDialogViewTest() override
    {
        gtk_window_destroy(GTK_WINDOW(dialog.get()));
        gtk_window_destroy(parent.get());
    }

    // A new question, not yet presented, in place of the last.
    void ask(SaveChangesDialog::KeyAfterAnswer keyAfterAnswer = {})
    {
        if (dialog)
            gtk_window_destroy(GTK_WINDOW(dialog.get()));
        answers.clear();
        dialog = refGObject(SaveChangesDialog::create(parent.get(), SaveChangesQuestion::forDocuments({ "small.md" }),
            std::move(keyAfterAnswer), [this] { return now; }));
        g_signal_connect(dialog.get(), "response", G_CALLBACK(+[](AdwMessageDialog*, const char* response, gpointer answers) {
            static_cast<std::vector<std::string>*>(answers)->push_back(response);
        }), &answers);
    }

    void present() { gtk_window_present(GTK_WINDOW(dialog.get())); }

    // Waits until the question has been drawn: from then on it counts as seen.
    void waitUntilDrawn()
    {
        ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(dialog.get())); }, 30s));
        auto* clock = gtk_widget_get_frame_clock(GTK_WIDGET(dialog.get()));
        ASSERT_NE(clock, nullptr);
        const gint64 first = gdk_frame_clock_get_frame_counter(clock);
        ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return gdk_frame_clock_get_frame_counter(clock) > first + 1; }, 30s));
    }

    // A key pressed in the question, taken as the toolkit takes it when the dialog's own keys let
    // it through: a space presses the button with the keyboard, Return the default one (each
    // answering once the button has shown itself pressed).
    void press(guint keyval)
    {
        gboolean taken = FALSE;
        auto* controllers = gtk_widget_observe_controllers(GTK_WIDGET(dialog.get()));
        for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
            auto* controller = GTK_EVENT_CONTROLLER(g_list_model_get_item(controllers, i));
            if (std::string(gtk_event_controller_get_name(controller) ?: "") == SaveChangesDialog::typedAheadControllerName)
                g_signal_emit_by_name(controller, "key-pressed", keyval, 0u, GdkModifierType(0), &taken);
            g_object_unref(controller);
        }
        g_object_unref(controllers);
        if (taken)
            return;
        if (keyval == GDK_KEY_space) {
            auto* focus = gtk_window_get_focus(GTK_WINDOW(dialog.get()));
            ASSERT_TRUE(focus && GTK_IS_BUTTON(focus));
            EXPECT_STREQ(gtk_button_get_label(GTK_BUTTON(focus)), "Save");
            gtk_widget_activate(focus);
        } else if (keyval == GDK_KEY_Return) {
            gtk_widget_activate_action(GTK_WIDGET(dialog.get()), "default.activate", nullptr);
        } else if (keyval == GDK_KEY_Escape) {
            gtk_window_close(GTK_WINDOW(dialog.get()));
        }
    }

    // Long enough for a pressed button to answer, were it pressed.
    void settle() { testing::iterateMainLoopFor(400ms); }

    struct Toolkit {
        Toolkit() { adw_init(); }
    } toolkit;
    gint64 now = 1000 * G_USEC_PER_SEC;
    GObjectPtr<GtkWindow> parent = refGObject(GTK_WINDOW(gtk_window_new()));
    GObjectPtr<AdwMessageDialog> dialog;
    std::vector<std::string> answers;
};

TEST_F(SaveChangesDialogViewTest, KeysTypedAsTheQuestionAppearsAnswerNothingAndAKeyAfterAQuietMomentDoes)
{
    EXPECT_STREQ(adw_message_dialog_get_heading(dialog.get()), "Save Changes?");
    EXPECT_STREQ(adw_message_dialog_get_default_response(dialog.get()), SaveChangesDialog::save);
    EXPECT_STREQ(adw_message_dialog_get_close_response(dialog.get()), SaveChangesDialog::cancel);
    present();
    // Typed before it is drawn.
    press(GDK_KEY_space);
    press(GDK_KEY_Return);
    waitUntilDrawn();
    // The typing it interrupted goes on: each key keeps it quiet a moment longer.
    struct Key {
        gint64 after;
        guint keyval;
    };
    for (const auto& key : { Key { 0, GDK_KEY_space }, Key { 300, GDK_KEY_r }, Key { 600, GDK_KEY_space },
             Key { 650, GDK_KEY_Return }, Key { 650, GDK_KEY_o } }) {
        SCOPED_TRACE(key.keyval);
        now += key.after * millisecond;
        press(key.keyval);
        settle();
        EXPECT_EQ(answers, std::vector<std::string>());
    }
    // The person stopped and read it: Return presses Save, at once, before a next key could come
    // into the question.
    now += SaveChangesDialog::quietBeforeKeys;
    press(GDK_KEY_Return);
    EXPECT_EQ(answers, std::vector<std::string> { SaveChangesDialog::save });
    auto* surface = gtk_native_get_surface(GTK_NATIVE(dialog.get()));
    EXPECT_FALSE(surface && gdk_surface_get_mapped(surface)) << "the question stayed on screen after its answer";
    EXPECT_TRUE(testing::iterateMainLoopUntil([&] { return testing::toolkitLetGo(GTK_WINDOW(dialog.get())); }, 10s))
        << "the question was kept after its answer";
}

TEST_F(SaveChangesDialogViewTest, ASpaceAfterAQuietMomentPressesTheButtonWithTheKeyboardAtOnce)
{
    present();
    waitUntilDrawn();
    now += SaveChangesDialog::quietBeforeKeys;
    press(GDK_KEY_space);
    EXPECT_EQ(answers, std::vector<std::string> { SaveChangesDialog::save });
}

TEST_F(SaveChangesDialogViewTest, EscapeAndThePointerAnswerAtOnce)
{
    struct Case {
        const char* what;
        const char* button;
        const char* answer;
    };
    for (const auto& c : { Case { "Escape", nullptr, SaveChangesDialog::cancel }, Case { "Cancel", "Cancel", SaveChangesDialog::cancel },
             Case { "Discard", "Discard", SaveChangesDialog::discard }, Case { "Save", "Save", SaveChangesDialog::save } }) {
        SCOPED_TRACE(c.what);
        ask();
        present();
        waitUntilDrawn();
        if (c.button) {
            auto* button = testing::buttonLabelled(GTK_WIDGET(dialog.get()), c.button);
            ASSERT_NE(button, nullptr);
            g_signal_emit_by_name(button, "clicked");
        } else {
            press(GDK_KEY_Escape);
        }
        ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return !answers.empty(); }, 10s));
        EXPECT_EQ(answers, std::vector<std::string> { c.answer });
        EXPECT_TRUE(testing::iterateMainLoopUntil([&] { return testing::toolkitLetGo(GTK_WINDOW(dialog.get())); }, 10s)) << "the question was kept after its answer";
    }
}

// A click on an answer and keys typed at once: the display sends them to the question, which the
// program has not taken away yet when it reads them. They are given on, in order, and then the
// question goes.
TEST_F(SaveChangesDialogViewTest, KeysTypedRightAfterAClickOnAnAnswerAreGivenOn)
{
    for (const char* answer : { "Save", "Discard", "Cancel" }) {
        SCOPED_TRACE(answer);
        std::string late;
        ask([&](GdkEvent* key) { late += static_cast<char>(gdk_keyval_to_unicode(gdk_key_event_get_keyval(key))); });
        present();
        waitUntilDrawn();
        auto* button = testing::buttonLabelled(GTK_WIDGET(dialog.get()), answer);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(testing::clickThenPress(GTK_WIDGET(button), { "z", "q", "x" })) << "xdotool did not run";
        ASSERT_TRUE(testing::iterateMainLoopUntil([&] { return testing::toolkitLetGo(GTK_WINDOW(dialog.get())); }, 30s)) << "the question was kept after its answer";
        EXPECT_EQ(answers.size(), 1u);
        EXPECT_EQ(late, "zqx");
    }
}

}
}
