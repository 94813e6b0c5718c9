/*
 * Implements a GTK widget around one child whose requested width is set by its owner instead of by
 * the child's minimum. Measuring answers the parent from the stored widths; allocation gives the
 * child at least its minimum, then compares the new width and child minimum with the last ones
 * seen. A difference is stored and posted to the owner's callback from an idle source, so the
 * owner acts after layout. The setters store a value and queue a resize, which brings control back
 * to measuring.
 */
#include <DocumentView/FitBox.h>

#include <algorithm>
#include <new>

namespace {

struct OstrelFitBox {
    GtkWidget parent_instance;
    GtkWidget* child;
    int naturalWidth;
    int minimumWidth;
    int allocatedWidth;
    // Held by pointer because GObject allocates and frees the instance without running C++
    // constructors or destructors; whoever replaces or drops a callback must delete it.
    std::function<void(int)>* allocated;
    int childMinimum;
    std::function<void(int)>* minimumChanged;
};

struct OstrelFitBoxClass {
    GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(OstrelFitBox, ostrel_fit_box, GTK_TYPE_WIDGET)

OstrelFitBox* fitBox(GtkWidget* widget)
{
    return G_TYPE_CHECK_INSTANCE_CAST(widget, ostrel_fit_box_get_type(), OstrelFitBox);
}

void measure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural, int* minimumBaseline,
    int* naturalBaseline)
{
    auto* self = fitBox(widget);
    int childMinimum = 0, childNatural = 0;
    // With a child natural width of 500 and both stored widths 0, the box asks for 0 at least and
    // 500 by preference; a natural width of 420 and a minimum of 450 make both answers 450.
    gtk_widget_measure(self->child, orientation, forSize, &childMinimum, &childNatural, minimumBaseline, naturalBaseline);
    if (orientation == GTK_ORIENTATION_VERTICAL) {
        *minimum = childMinimum;
        *natural = childNatural;
        return;
    }
    // Any width down to the owner's least will do: what does not fit is the owner's to take out.
    *minimum = self->minimumWidth;
    *natural = std::max(*minimum, self->naturalWidth > 0 ? self->naturalWidth : childNatural);
}

void sizeAllocate(GtkWidget* widget, int width, int height, int baseline)
{
    auto* self = fitBox(widget);
    int childMinimum = 0;
    gtk_widget_measure(self->child, GTK_ORIENTATION_HORIZONTAL, height, &childMinimum, nullptr, nullptr, nullptr);
    // Given 200 for a child that needs 320, the child still gets 320 and the box clips the other
    // 120.
    gtk_widget_allocate(self->child, std::max(width, childMinimum), height, baseline, nullptr);
    // Checked ahead of the width, since the child's minimum can change while the box keeps its
    // width.
    if (childMinimum != self->childMinimum) {
        self->childMinimum = childMinimum;
        if (self->minimumChanged && *self->minimumChanged) {
            g_object_ref(widget);
            // The reference taken above keeps the box alive until the idle source is removed. The
            // value is read when the source runs, so several queued reports deliver the latest
            // one.
            g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
                auto* self = fitBox(GTK_WIDGET(data));
                if (self->minimumChanged && *self->minimumChanged && gtk_widget_get_parent(GTK_WIDGET(data)))
                    (*self->minimumChanged)(self->childMinimum);
                return G_SOURCE_REMOVE;
            }, widget, g_object_unref);
        }
    }
    if (width == self->allocatedWidth)
        return;
    self->allocatedWidth = width;
    if (!self->allocated || !*self->allocated)
        return;
    // The owner changes the child, which must not happen while it is being laid out.
    g_object_ref(widget);
    g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
        auto* self = fitBox(GTK_WIDGET(data));
        // Checked again here: between queuing and running, the callback may have been deleted or
        // the box taken out of its parent.
        if (self->allocated && *self->allocated && gtk_widget_get_parent(GTK_WIDGET(data)))
            (*self->allocated)(self->allocatedWidth);
        return G_SOURCE_REMOVE;
    }, widget, g_object_unref);
}

void dispose(GObject* object)
{
    auto* self = fitBox(GTK_WIDGET(object));
    // Dispose can run more than once, so each pointer is cleared as it is released.
    g_clear_pointer(&self->child, gtk_widget_unparent);
    delete self->allocated;
    self->allocated = nullptr;
    delete self->minimumChanged;
    self->minimumChanged = nullptr;
    G_OBJECT_CLASS(ostrel_fit_box_parent_class)->dispose(object);
}

void ostrel_fit_box_class_init(OstrelFitBoxClass* klass)
{
    G_OBJECT_CLASS(klass)->dispose = dispose;
    GTK_WIDGET_CLASS(klass)->measure = measure;
    GTK_WIDGET_CLASS(klass)->size_allocate = sizeAllocate;
}

void ostrel_fit_box_init(OstrelFitBox* self)
{
    self->child = nullptr;
    self->naturalWidth = 0;
    self->minimumWidth = 0;
    // No allocation has a width of -1, so the first one counts as a change and is reported.
    self->allocatedWidth = -1;
    self->allocated = nullptr;
    self->childMinimum = -1;
    self->minimumChanged = nullptr;
    gtk_widget_set_overflow(GTK_WIDGET(self), GTK_OVERFLOW_HIDDEN);
}

}

namespace ostrel {

GtkWidget* fitBoxNew(GtkWidget* child, std::function<void(int)> allocated)
{
    auto* widget = GTK_WIDGET(g_object_new(ostrel_fit_box_get_type(), nullptr));
    auto* self = fitBox(widget);
    // Measuring and allocating use the child without a null check, so it must be a real widget and
    // be set before the box is laid out.
    self->child = child;
    self->allocated = new std::function<void(int)>(std::move(allocated));
    gtk_widget_set_parent(child, widget);
    return widget;
}

void fitBoxSetNaturalWidth(GtkWidget* box, int width)
{
    auto* self = fitBox(box);
    if (self->naturalWidth == width)
        return;
    self->naturalWidth = width;
    gtk_widget_queue_resize(box);
}

}

namespace ostrel {

void fitBoxStopReporting(GtkWidget* box)
{
    auto* self = fitBox(box);
    // An idle report already queued finds the null pointer and does nothing.
    delete self->allocated;
    self->allocated = nullptr;
    delete self->minimumChanged;
    self->minimumChanged = nullptr;
}

void fitBoxWatchMinimum(GtkWidget* box, std::function<void(int)> changed)
{
    auto* self = fitBox(box);
    delete self->minimumChanged;
    self->minimumChanged = new std::function<void(int)>(std::move(changed));
}

void fitBoxSetMinimumWidth(GtkWidget* box, int width)
{
    auto* self = fitBox(box);
    if (self->minimumWidth == width)
        return;
    self->minimumWidth = width;
    gtk_widget_queue_resize(box);
}

}
