/*
 * Draws the splash that lies over a window: an icon, a name and a close button inside a
 * crossfading revealer. The button and Escape only tell the model to dismiss; the view then
 * follows the model's visible value through update. Hiding takes two steps: the fade starts at
 * once, and the widget is made invisible when the revealer reports that its child is gone.
 */
#include <Shell/SplashOverlayView.h>

#include <Shell/ApplicationIcon.h>

#include <chrono>
#include <string>

namespace ostrel {

namespace {

constexpr int iconSize = 128;
constexpr int nameOffset = 92;
constexpr int closeSize = 28;
constexpr int closeMargin = 16;

// FALSE passes the key on. The shortcut has global scope, so without this test it would take
// Escape from the window while no splash is up.
gboolean escapePressed(GtkWidget*, GVariant*, gpointer data)
{
    auto* model = static_cast<SplashOverlayModel*>(data);
    if (!model->isVisible())
        return FALSE;
    model->dismiss();
    return TRUE;
}

GtkWidget* backdrop()
{
    auto* overlay = gtk_overlay_new();
    gtk_widget_add_css_class(overlay, "ostrel-splash");
    gtk_widget_set_hexpand(overlay, TRUE);
    gtk_widget_set_vexpand(overlay, TRUE);
    // An overlay takes its size from its main child. This empty box fills that place, so the icon
    // and the name are each centred on their own and neither pushes the other aside.
    auto* fill = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_overlay_set_child(GTK_OVERLAY(overlay), fill);

    auto* icon = gtk_image_new_from_paintable(applicationIcon().get());
    gtk_image_set_pixel_size(GTK_IMAGE(icon), iconSize);
    gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(icon, GTK_ALIGN_CENTER);
    // The label below already says the name, so a screen reader skips the picture.
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), icon);

    // Centred, then moved down: a top margin of twice the offset moves the centre by the offset.
    auto* name = gtk_label_new("Ostrel MD");
    gtk_widget_add_css_class(name, "title-2");
    gtk_widget_add_css_class(name, "ostrel-splash-name");
    gtk_widget_set_halign(name, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(name, GTK_ALIGN_CENTER);
    // With an offset of 92 the margin is 184, and centring halves it. The icon reaches 64 below
    // the middle, so the name's centre lies 28 under its lower edge.
    gtk_widget_set_margin_top(name, 2 * nameOffset);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), name);
    return overlay;
}

GtkWidget* makeCloseButton()
{
    auto* image = gtk_image_new_from_icon_name("window-close-symbolic");
    gtk_image_set_pixel_size(GTK_IMAGE(image), closeSize);
    auto* button = gtk_button_new();
    gtk_button_set_child(GTK_BUTTON(button), image);
    gtk_widget_add_css_class(button, "flat");
    gtk_widget_add_css_class(button, "circular");
    gtk_widget_add_css_class(button, "ostrel-splash-close");
    gtk_widget_set_name(button, "splash.close");
    gtk_widget_set_tooltip_text(button, "Close");
    // The description carries the identifier that tests and assistive tools find it by.
    gtk_accessible_update_property(GTK_ACCESSIBLE(button), GTK_ACCESSIBLE_PROPERTY_LABEL, "Close",
        GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, "splash.close", -1);
    // End, not right: in a right-to-left layout the button moves to the left corner.
    gtk_widget_set_halign(button, GTK_ALIGN_END);
    gtk_widget_set_valign(button, GTK_ALIGN_START);
    gtk_widget_set_margin_top(button, closeMargin);
    gtk_widget_set_margin_bottom(button, closeMargin);
    gtk_widget_set_margin_start(button, closeMargin);
    gtk_widget_set_margin_end(button, closeMargin);
    return button;
}

}

SplashOverlayView::SplashOverlayView(SplashOverlayModel& model)
    : m_model(model)
{
    auto* revealer = gtk_revealer_new();
    m_root = refGObject(revealer);
    gtk_widget_set_name(revealer, "splash");
    gtk_revealer_set_transition_type(GTK_REVEALER(revealer), GTK_REVEALER_TRANSITION_TYPE_CROSSFADE);
    // The revealer skips its transition by itself when the desktop turns animations off.
    auto fade = std::chrono::duration_cast<std::chrono::milliseconds>(SplashOverlayModel::fadeDuration);
    // GTK takes whole milliseconds; the cast drops any finer part.
    gtk_revealer_set_transition_duration(GTK_REVEALER(revealer), static_cast<guint>(fade.count()));

    auto* content = backdrop();
    m_close = refGObject(makeCloseButton());
    gtk_overlay_add_overlay(GTK_OVERLAY(content), m_close.get());
    gtk_revealer_set_child(GTK_REVEALER(revealer), content);

    auto* controller = gtk_shortcut_controller_new();
    // Escape works wherever the keyboard focus is in the window, not just inside the splash.
    gtk_shortcut_controller_set_scope(GTK_SHORTCUT_CONTROLLER(controller), GTK_SHORTCUT_SCOPE_GLOBAL);
    // The action holds a bare pointer to the model and does not free it, so the model has to
    // outlive this widget.
    gtk_shortcut_controller_add_shortcut(GTK_SHORTCUT_CONTROLLER(controller),
        gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_Escape, GdkModifierType(0)),
            gtk_callback_action_new(&escapePressed, &m_model, nullptr)));
    gtk_widget_add_controller(revealer, controller);

    m_clicked = connectSignal(m_close.get(), "clicked", [this] { m_model.dismiss(); });
    // Once faded out, the splash no longer takes clicks meant for the window below.
    m_hidden = connectSignal(revealer, "notify::child-revealed", [this] {
        // The property also changes when a fade in ends, and then the splash must stay.
        if (!gtk_revealer_get_child_revealed(GTK_REVEALER(m_root.get())))
            gtk_widget_set_visible(m_root.get(), FALSE);
    });
    // The starting state is set by hand. A splash hidden from the start has no child to fade out,
    // so no notification would come to make it invisible.
    gtk_revealer_set_reveal_child(GTK_REVEALER(revealer), m_model.isVisible());
    gtk_widget_set_visible(revealer, m_model.isVisible());
    m_visibility = m_model.visible().observe([this](const bool& visible) { update(visible); });
}

SplashOverlayView::~SplashOverlayView() = default;

// Showing makes the widget visible first, as a revealer animates only while mapped. Hiding leaves
// it visible for the length of the fade; the m_hidden handler finishes the work.
void SplashOverlayView::update(bool visible)
{
    if (visible)
        gtk_widget_set_visible(m_root.get(), TRUE);
    gtk_revealer_set_reveal_child(GTK_REVEALER(m_root.get()), visible);
}

}
