/*
 * Shows the pane session's current banner as a strip that slides down: an icon, the text and up to
 * three action buttons. The constructor builds the widgets once, shows the banner already set and
 * then observes the session for later ones. Each change goes through show(), which drops the old
 * buttons and either refills the row or starts folding it. The row is hidden only once the fold
 * has ended.
 */
#include <DocumentView/BannerBar.h>

#include <PlatformKit/MainLoop.h>

namespace ostrel {

BannerBar::BannerBar(DocumentDetail& pane)
    : m_pane(pane)
    , m_revealer(refGObject(GTK_REVEALER(gtk_revealer_new())))
{
    gtk_revealer_set_transition_type(m_revealer.get(), GTK_REVEALER_TRANSITION_TYPE_SLIDE_DOWN);
    gtk_widget_set_name(widget(), "documentBanner");

    auto* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 10);
    m_row = GTK_BOX(row);
    gtk_widget_add_css_class(row, "card");
    gtk_widget_set_margin_start(row, 8);
    gtk_widget_set_margin_end(row, 8);
    gtk_widget_set_margin_top(row, 6);
    gtk_accessible_update_property(GTK_ACCESSIBLE(row), GTK_ACCESSIBLE_PROPERTY_LABEL, "Banner", -1);

    auto* icon = gtk_image_new();
    m_icon = GTK_IMAGE(icon);
    gtk_widget_add_css_class(icon, "dim-label");
    gtk_accessible_update_state(GTK_ACCESSIBLE(icon), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_widget_set_margin_start(icon, 12);
    gtk_widget_set_margin_top(icon, 8);
    gtk_widget_set_margin_bottom(icon, 8);
    gtk_box_append(m_row, icon);

    auto* label = gtk_label_new(nullptr);
    m_label = GTK_LABEL(label);
    gtk_label_set_xalign(m_label, 0);
    gtk_label_set_wrap(m_label, TRUE);
    gtk_widget_set_hexpand(label, TRUE);
    gtk_box_append(m_row, label);

    gtk_revealer_set_child(m_revealer.get(), row);
    // Folded away, the strip leaves the accessibility tree too: a revealer only stops drawing its
    // child, and screen readers went on finding the last banner's text.
    m_folded = connectSignal(m_revealer.get(), "notify::child-revealed", [this] {
        // Both are checked because this also fires when an opening ends, and a new banner may have
        // asked to open again during the fold; in either case the row must stay visible.
        if (!gtk_revealer_get_reveal_child(m_revealer.get()) && !gtk_revealer_get_child_revealed(m_revealer.get()))
            gtk_widget_set_visible(GTK_WIDGET(m_row), FALSE);
    });
    // Hidden before the first show(), which makes the row visible again if there is a banner
    // already.
    gtk_widget_set_visible(row, FALSE);
    show(m_pane.session().banner().get());
    m_banner = m_pane.session().banner().observe([this](const std::optional<Banner>& banner) { show(banner); });
}

BannerBar::~BannerBar() = default;

bool BannerBar::isShown() const
{
    // This is the state asked for, not the animation's: it turns false as soon as folding starts.
    return gtk_revealer_get_reveal_child(m_revealer.get());
}

const char* BannerBar::text() const
{
    return gtk_label_get_text(m_label);
}

void BannerBar::show(const std::optional<Banner>& banner)
{
    // The click connections go first, while the buttons they belong to still exist.
    m_clicks.clear();
    for (auto* button : m_buttons)
        gtk_box_remove(m_row, GTK_WIDGET(button));
    m_buttons.clear();
    if (!banner) {
        // Icon and text stay as they were, so the strip folds with its last words and text() still
        // returns them.
        gtk_revealer_set_reveal_child(m_revealer.get(), FALSE);
        return;
    }
    gtk_image_set_from_icon_name(m_icon, banner->iconName().c_str());
    gtk_label_set_text(m_label, banner->text().c_str());
    gtk_accessible_update_property(GTK_ACCESSIBLE(m_row), GTK_ACCESSIBLE_PROPERTY_LABEL, banner->text().c_str(), -1);
    auto actions = m_pane.bannerActions(*banner);
    if (actions.size() > 3)
        actions.resize(3);
    for (std::size_t index = 0; index < actions.size(); ++index) {
        auto* button = gtk_button_new_with_label(actions[index].title.c_str());
        gtk_widget_add_css_class(button, "flat");
        gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
        // With five actions, indexes 0 to 2 are kept and index 2 gets the end margin.
        if (index + 1 == actions.size())
            gtk_widget_set_margin_end(button, 12);
        gtk_widget_set_name(button, ("documentBanner.button." + std::to_string(index)).c_str());
        gtk_box_append(m_row, button);
        m_buttons.push_back(GTK_BUTTON(button));
        // The action may replace the banner, and so these buttons: run it from the main loop.
        m_clicks.push_back(connectSignal(button, "clicked", [run = actions[index].run, alive = std::weak_ptr<bool>(m_alive)] {
            MainLoop::post([run, alive] {
                // The bar may be destroyed between the click and this turn of the main loop; the
                // action is then dropped.
                if (alive.lock())
                    run();
            });
        }));
    }
    gtk_widget_set_visible(GTK_WIDGET(m_row), TRUE);
    gtk_revealer_set_reveal_child(m_revealer.get(), TRUE);
}

}
