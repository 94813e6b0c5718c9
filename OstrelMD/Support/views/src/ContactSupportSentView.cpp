/*
 * Builds a centred column of widgets once, in the constructor, from what the model says at that
 * moment; the view keeps no reference to the model and does not follow later changes. A click on
 * the button runs the close callback given to the constructor. The destructor ends that connection
 * before it gives up its reference to the widgets.
 */
#include "ContactSupportSentView.h"

#include "SupportWidgetsPrivate.h"

#include <Support/ContactSupportTexts.h>

#include <string>

namespace ostrel {

ContactSupportSentView::ContactSupportSentView(const ContactSupportModel& model, std::function<void()> close)
{
    auto* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 14);
    // Takes over the floating reference, so the column lives until the destructor even if its
    // container drops it first.
    m_root = GTK_WIDGET(g_object_ref_sink(box));
    for (auto side : { &gtk_widget_set_margin_top, &gtk_widget_set_margin_bottom, &gtk_widget_set_margin_start,
             &gtk_widget_set_margin_end })
        side(box, 32);
    gtk_widget_set_halign(box, GTK_ALIGN_FILL);
    gtk_widget_set_valign(box, GTK_ALIGN_CENTER);
    gtk_widget_set_vexpand(box, TRUE);

    auto* symbol = gtk_image_new_from_icon_name("emblem-ok-symbolic");
    gtk_image_set_pixel_size(GTK_IMAGE(symbol), 40);
    gtk_widget_add_css_class(symbol, "accent");
    // Decoration only: the title below carries the message, so assistive technologies skip the
    // symbol.
    gtk_accessible_update_state(GTK_ACCESSIBLE(symbol), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_box_append(GTK_BOX(box), symbol);

    auto* title = gtk_label_new("Sent");
    gtk_widget_add_css_class(title, "title-2");
    gtk_box_append(GTK_BOX(box), title);

    auto* reference = gtk_label_new(referenceText(model).c_str());
    gtk_label_set_selectable(GTK_LABEL(reference), TRUE);
    support::identify(reference, "support.reference");
    gtk_box_append(GTK_BOX(box), reference);

    // An empty text means there is nothing to say about e-mail, and no blank row is added for it.
    if (auto onItsWay = emailOnItsWayText(model); !onItsWay.empty()) {
        auto* line = support::wrappingLabel(onItsWay.c_str());
        gtk_label_set_justify(GTK_LABEL(line), GTK_JUSTIFY_CENTER);
        gtk_label_set_xalign(GTK_LABEL(line), 0.5);
        gtk_widget_add_css_class(line, "dim-label");
        gtk_box_append(GTK_BOX(box), line);
    }

    m_done = gtk_button_new_with_label("Done");
    gtk_widget_add_css_class(m_done, "suggested-action");
    gtk_widget_set_halign(m_done, GTK_ALIGN_CENTER);
    gtk_widget_set_margin_top(m_done, 6);
    support::identify(m_done, "support.done");
    gtk_box_append(GTK_BOX(box), m_done);
    // The handler owns the callback, which may be empty; a click then does nothing.
    m_clicked = connectSignal(m_done, "clicked", [close = std::move(close)] {
        if (close)
            close();
    });
}

ContactSupportSentView::~ContactSupportSentView()
{
    m_clicked.disconnect();
    g_object_unref(m_root);
}

}
