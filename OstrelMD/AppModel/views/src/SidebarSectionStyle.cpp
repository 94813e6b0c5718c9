/*
 * Sets the margins, style classes and alignment that sidebar headings and notes share, with both
 * taking their side margins from sidebarContentInset so that they line up.
 */
#include <AppModel/SidebarSectionStyle.h>

namespace ostrel {

namespace {

constexpr int headingSpaceAbove = 12;
constexpr int headingSpaceBelow = 4;
constexpr int noteSpace = 6;

}

void setSidebarHeadingInsets(GtkWidget* heading)
{
    gtk_widget_set_margin_start(heading, sidebarContentInset);
    gtk_widget_set_margin_end(heading, sidebarContentInset);
    gtk_widget_set_margin_top(heading, headingSpaceAbove);
    gtk_widget_set_margin_bottom(heading, headingSpaceBelow);
}

void styleSidebarHeading(GtkWidget* label)
{
    gtk_widget_add_css_class(label, "heading");
    // Only a label has this alignment; another widget still gets the class and the insets.
    if (GTK_IS_LABEL(label))
        gtk_label_set_xalign(GTK_LABEL(label), 0);
    setSidebarHeadingInsets(label);
}

void styleSidebarNote(GtkWidget* label)
{
    gtk_widget_add_css_class(label, "dim-label");
    if (GTK_IS_LABEL(label))
        gtk_label_set_xalign(GTK_LABEL(label), 0);
    // Same sides as a heading, but equal space above and below.
    gtk_widget_set_margin_start(label, sidebarContentInset);
    gtk_widget_set_margin_end(label, sidebarContentInset);
    gtk_widget_set_margin_top(label, noteSpace);
    gtk_widget_set_margin_bottom(label, noteSpace);
}

}
