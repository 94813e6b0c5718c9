#include <DocumentView/DocumentInfoButton.h>

#include "ReaderToolIcons.h"

namespace ostrel {

namespace {

// The least room the popover keeps from the window's sides.
constexpr int windowInset = 6;

// Under the button the popover stands centred, and a desktop keeps it only within the screen:
// beside a narrow window's right edge it would run past the window. It is moved along, its arrow
// still at the button, until it lies within the window.
void keepWithinWindow(GtkPopover* popover, GtkWidget* button)
{
    auto* root = GTK_WIDGET(gtk_widget_get_root(button));
    if (!root)
        return;
    double centre = 0;
    double top = 0;
    if (!gtk_widget_translate_coordinates(button, root, gtk_widget_get_width(button) / 2.0, 0, &centre, &top))
        return;
    int width = 0;
    gtk_widget_measure(GTK_WIDGET(popover), GTK_ORIENTATION_HORIZONTAL, -1, nullptr, &width, nullptr, nullptr);
    const int windowWidth = gtk_widget_get_width(root);
    const double left = centre - width / 2.0;
    const double right = centre + width / 2.0;
    double shift = 0;
    if (right > windowWidth - windowInset)
        shift = (windowWidth - windowInset) - right;
    if (left + shift < windowInset)
        shift = windowInset - left;
    int x = 0;
    int y = 0;
    gtk_popover_get_offset(popover, &x, &y);
    gtk_popover_set_offset(popover, static_cast<int>(shift), y);
}

}

DocumentInfoButton::DocumentInfoButton(DocumentInfoModel::Inputs inputs, HistoryRecorder* history, WorkerPool& pool,
    DocumentInfoView::Actions actions)
    : m_model(std::move(inputs), history, pool)
    , m_button(refGObject(GTK_MENU_BUTTON(gtk_menu_button_new())))
{
    gtk_menu_button_set_icon_name(m_button.get(), toolIconName("info.circle").c_str());
    gtk_widget_set_tooltip_text(widget(), "Document Info");
    gtk_widget_set_name(widget(), "document.info");
    gtk_accessible_update_property(GTK_ACCESSIBLE(widget()), GTK_ACCESSIBLE_PROPERTY_LABEL, "Info", -1);
    m_view = std::make_unique<DocumentInfoView>(m_model, std::move(actions));
    auto* popover = gtk_popover_new();
    gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
    gtk_popover_set_child(GTK_POPOVER(popover), m_view->widget());
    gtk_menu_button_set_popover(m_button.get(), popover);
    m_signals.push_back(connectSignal(popover, "show", [this, popover] {
        keepWithinWindow(GTK_POPOVER(popover), widget());
        m_model.open();
        if (m_shownChanged)
            m_shownChanged(true);
    }));
    m_signals.push_back(connectSignal(popover, "closed", [this] {
        m_model.close();
        if (m_shownChanged)
            m_shownChanged(false);
    }));
}

DocumentInfoButton::~DocumentInfoButton()
{
    m_signals.clear();
    m_model.close();
}

void DocumentInfoButton::setShown(bool shown)
{
    if (shown)
        gtk_menu_button_popup(m_button.get());
    else
        gtk_menu_button_popdown(m_button.get());
}

void DocumentInfoButton::setShownChanged(std::function<void(bool shown)> changed)
{
    m_shownChanged = std::move(changed);
}

bool DocumentInfoButton::isShown() const
{
    auto* popover = gtk_menu_button_get_popover(m_button.get());
    return popover && gtk_widget_get_visible(GTK_WIDGET(popover));
}

}
