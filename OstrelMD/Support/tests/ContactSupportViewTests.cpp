/*
 * Opens the real window on fake services and works it as a user would, finding widgets by name,
 * then checks what is shown, focused and enabled. The window builds its own model, reached through
 * the view, but shares the harness's fake, settings, clock and information text. Anything the
 * window reads while opening, such as drafts or a stored sender, has to be set before open. After
 * a click that starts a call, settle runs the clock until the answer has been handled.
 */
#include "SupportTestSupport.h"

#include <Support/ContactSupportView.h>
#include <Support/ContactSupportWindow.h>

#include <PlatformKit/MainLoop.h>
#include <PlatformKit/WorkerPool.h>

#include <adwaita.h>
#include <gtest/gtest.h>

#include <cstring>

using namespace ostrel;
using namespace ostrel::testing;
using Kind = ContactSupportModel::Stage::Kind;

namespace {

// Dereferenced without a check, so this text has to stay decodable.
const SupportConfig config = *SupportConfig::decode(
    R"({"gateway":"https://gw.example.com","tenant":"t","licensing":"https://lic.example.com"})");
const SupportSender passSender { "pass-0", "old@example.com", SupportSender::Proof::pass };

// Searches depth first, starting with the root itself, and returns the first match. Null means no
// such widget, which the test without a configuration relies on.
GtkWidget* findNamed(GtkWidget* root, const char* name)
{
    if (std::strcmp(gtk_widget_get_name(root), name) == 0)
        return root;
    for (auto* child = gtk_widget_get_first_child(root); child; child = gtk_widget_get_next_sibling(child)) {
        if (auto* found = findNamed(child, name))
            return found;
    }
    return nullptr;
}

// Visible on screen: itself and every ancestor.
bool shown(GtkWidget* widget)
{
    // A child keeps its own visible flag when a parent is hidden, so the whole chain has to be
    // checked.
    for (; widget; widget = gtk_widget_get_parent(widget)) {
        if (!gtk_widget_get_visible(widget))
            return false;
    }
    return true;
}

// Anything that isn't a button has to be a GtkLabel.
std::string labelText(GtkWidget* widget)
{
    if (GTK_IS_BUTTON(widget))
        return gtk_button_get_label(GTK_BUTTON(widget));
    return gtk_label_get_text(GTK_LABEL(widget));
}

struct ContactSupportViewTest : ::testing::Test {
    static void SetUpTestSuite()
    {
        gtk_init();
        adw_init();
    }

    ~ContactSupportViewTest() override
    {
        // Null if the test has already closed the window, because the weak pointer set in open
        // clears it.
        if (window)
            gtk_window_destroy(window);
        // Lets leftover callbacks run while the harness and the pool still exist; members are
        // destroyed only after this body.
        MainLoop::runPending();
    }

    void open(std::optional<SupportConfig> withConfig, SupportSender sender = {})
    {
        // Noted before withConfig is moved from, as the wait below still needs the answer.
        const bool hasConfig = withConfig.has_value();
        ContactSupportSetup setup;
        setup.config = std::move(withConfig);
        setup.services = [this](const SupportConfig&) { return harness.fake.services(); };
        setup.currentSender = [sender] { return sender; };
        setup.defaults = &harness.settings;
        // Read from the harness whenever the window asks, so a test can change the text.
        setup.info = [this] { return harness.infoText; };
        setup.pool = &pool;
        window = openContactSupportWindow(nullptr, nullptr, std::move(setup));
        // GTK clears window through this when the window goes away, which the closing tests wait
        // for. Nothing clears view, so it must not be used after that.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        view = contactSupportViewOf(window);
        if (view && hasConfig) {
            // The model isn't there as soon as the window opens, and model() dereferences it
            // unchecked, so open waits for it.
            EXPECT_TRUE(MainLoop::runUntil([this] { return view->model() != nullptr; }));
        }
    }

    GtkWidget* part(const char* name) { return findNamed(view->widget(), name); }
    ContactSupportModel& model() { return *view->model(); }
    bool settle()
    {
        // Needs a live model, so it can't be called once the window has closed. The minute is
        // counted on the harness's clock.
        return harness.clock.runUntil([this] { return !model().busy() && model().stage().kind != Kind::sending; },
            std::chrono::minutes(1));
    }
    void type(const char* name, const char* text) { gtk_editable_set_text(GTK_EDITABLE(part(name)), text); }
    // A text view isn't a GtkEditable; its text lives in a separate buffer, hence a helper of its
    // own.
    void typeMessage(const char* text)
    {
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(part("support.message"))), text, -1);
    }
    // Emits the signal directly, which works even on an insensitive button, so whether a button
    // can be used has to be checked apart, as sendEnabled does.
    void click(const char* name) { g_signal_emit_by_name(part(name), "clicked"); }
    // The keyboard focus is in the control (an entry's focus is its inner text).
    bool focused(const char* name)
    {
        auto* focus = gtk_root_get_focus(GTK_ROOT(window));
        auto* widget = part(name);
        return focus && (focus == widget || gtk_widget_is_ancestor(focus, widget));
    }
    bool sendEnabled() { return gtk_widget_get_sensitive(part("support.send")); }

    // Declared before the pool, so it is destroyed after it and outlasts the worker.
    ModelHarness harness;
    WorkerPool pool { 1 };
    GtkWindow* window = nullptr;
    ContactSupportView* view = nullptr;
};

}

TEST_F(ContactSupportViewTest, WithoutAConfigurationSaysSupportIsNotSetUp)
{
    // No model is ever made here, so open doesn't wait for one.
    open(std::nullopt);
    EXPECT_STREQ(gtk_window_get_title(window), "Contact Support");
    EXPECT_EQ(view->page(), "unavailable");
    EXPECT_EQ(view->model(), nullptr);
    EXPECT_EQ(part("support.send"), nullptr) << "no form";
}

TEST_F(ContactSupportViewTest, ConfirmsTheAddressThenShowsTheSentPage)
{
    harness.fake.pass.email = "ann@example.com";
    open(config);
    EXPECT_EQ(view->page(), "form");
    EXPECT_TRUE(focused("support.subject")) << "an empty subject takes the focus";
    EXPECT_TRUE(shown(part("support.email")));
    EXPECT_FALSE(shown(part("support.replyTo")));
    EXPECT_TRUE(labelText(part("support.footer")).starts_with(
        "Harrowdene support replies by email. The first time, a code confirms your address. "));
    EXPECT_FALSE(sendEnabled());

    type("support.subject", "Export fails");
    typeMessage("It fails.");
    EXPECT_FALSE(sendEnabled()) << "no valid address yet";
    type("support.email", " ann@example.com ");
    EXPECT_TRUE(sendEnabled());
    EXPECT_EQ(harness.settings.stringValue("support.subject", ""), "Export fails");
    EXPECT_EQ(harness.settings.stringValue("support.message", ""), "It fails.");

    click("support.send");
    // Checked before settle, while the call is running: Send is blocked, but Cancel has to stay
    // usable.
    EXPECT_TRUE(shown(part("support.progress")));
    EXPECT_FALSE(sendEnabled());
    EXPECT_TRUE(gtk_widget_get_sensitive(part("support.cancel")));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(shown(part("support.progress")));

    EXPECT_EQ(model().stage().kind, Kind::confirming);
    // The address is locked while its code is awaited; changing it means leaving the code step.
    EXPECT_FALSE(gtk_widget_get_sensitive(part("support.email")));
    EXPECT_TRUE(shown(part("support.code")));
    EXPECT_TRUE(focused("support.code"));
    EXPECT_EQ(labelText(part("support.send")), "Confirm and Send");
    EXPECT_FALSE(sendEnabled());

    click("support.changeEmail");
    EXPECT_TRUE(gtk_widget_get_sensitive(part("support.email")));
    EXPECT_FALSE(shown(part("support.code")));
    EXPECT_EQ(labelText(part("support.send")), "Send");

    // The address is still in its field, so sending again leads back to the code step without
    // retyping.
    click("support.send");
    ASSERT_TRUE(settle());
    type("support.code", "123456");
    EXPECT_TRUE(sendEnabled());
    // Return in the code field is the primary button.
    g_signal_emit_by_name(part("support.code"), "activate");
    ASSERT_TRUE(settle());
    EXPECT_EQ(view->page(), "sent");
    EXPECT_EQ(labelText(part("support.reference")), "Your reference is SUP-0042.");
    EXPECT_NE(part("support.done"), nullptr);
    EXPECT_TRUE(focused("support.done"));

    click("support.done");
    // The window may go away only on a later turn of the main loop, so this waits instead of
    // checking at once.
    EXPECT_TRUE(MainLoop::runUntil([this] { return window == nullptr; })) << "Done closes the window";
}

TEST_F(ContactSupportViewTest, AStoredPassRepliesToItsAddress)
{
    // Stored before open, because the model takes its drafts from the settings when it is made.
    harness.settings.setString("support.subject", "Drafted");
    open(config, passSender);
    EXPECT_TRUE(shown(part("support.replyTo")));
    EXPECT_STREQ(adw_action_row_get_subtitle(ADW_ACTION_ROW(part("support.replyTo"))), "old@example.com");
    EXPECT_FALSE(shown(part("support.email")));
    EXPECT_TRUE(labelText(part("support.footer")).starts_with("Sent to Harrowdene support from your confirmed address. "));
    EXPECT_TRUE(focused("support.message")) << "a drafted subject sends the focus to the message";
}

TEST_F(ContactSupportViewTest, TheSupportInformationFollowsItsSwitch)
{
    harness.infoText = "Ostrel MD 1.0\nDebian\nUpdates: current";
    open(config, passSender);
    EXPECT_TRUE(shown(part("support.info")));
    EXPECT_EQ(labelText(part("support.info")), harness.infoText);
    // Setting the switch has to reach the model, which then leaves the information out of the body
    // as well as hiding it.
    gtk_switch_set_active(GTK_SWITCH(part("support.includesInfo")), FALSE);
    EXPECT_FALSE(model().includesInfo());
    EXPECT_FALSE(shown(part("support.info")));
    EXPECT_EQ(model().composedBody().find("Debian"), std::string::npos);
}

TEST_F(ContactSupportViewTest, ProblemsShowUnderTheForm)
{
    open(config, passSender);
    EXPECT_FALSE(shown(part("support.problem")));
    harness.fake.sendFailure = SupportError(SupportError::Code::unavailable);
    type("support.subject", "S");
    typeMessage("M");
    click("support.send");
    ASSERT_TRUE(settle());
    EXPECT_TRUE(shown(part("support.problem")));
    EXPECT_EQ(labelText(part("support.problem")), "Support isn\u2019t available right now. Try again later.");
    // The std::string makes this compare the text; two char pointers would be compared by address.
    EXPECT_EQ(gtk_editable_get_text(GTK_EDITABLE(part("support.subject"))), std::string("S")) << "the text is kept";
}

TEST_F(ContactSupportViewTest, CancelWhileSendingClosesAndForgetsTheAnswer)
{
    open(config, passSender);
    type("support.subject", "S");
    typeMessage("M");
    click("support.send");
    // No settle here, so the window is closed with the answer still to come.
    EXPECT_EQ(model().stage().kind, Kind::sending);
    click("support.cancel");
    EXPECT_TRUE(MainLoop::runUntil([this] { return window == nullptr; }));
    // The answer's time comes; nothing of the closed window is touched.
    harness.clock.advance(std::chrono::seconds(5));
    MainLoop::runPending();
    // A sent request erases its drafts, so a subject still in the settings shows that the late
    // answer was ignored.
    EXPECT_TRUE(harness.settings.contains("support.subject"));
}
