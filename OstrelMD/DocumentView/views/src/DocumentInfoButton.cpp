/*
 * Puts a menu button in the toolbar whose popover shows facts about the document. The popover's
 * own signals drive everything: showing it opens the model that the view reads, and closing it
 * closes the model, each followed by a call to the listener if one is set.
 */
#include <DocumentView/DocumentInfoButton.h>

#include "ReaderToolIcons.h"

#include <AppModel/PopoverWithinWindow.h>

namespace ostrel {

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
    keepPopoverWithinWindow(m_button.get());
    // Tied to the popover rather than to a click, so setShown() and the user's own click take the
    // same path. The model is opened before the listener hears of it.
    m_signals.push_back(connectSignal(popover, "show", [this, popover] {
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
    // With the signals gone first, a popover that closes during teardown no longer reaches the
    // listener. The model is then closed here, whether or not the popover was open.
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

// Replaces the earlier listener and does not report the present state; the next call comes when
// the popover next shows or closes.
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
