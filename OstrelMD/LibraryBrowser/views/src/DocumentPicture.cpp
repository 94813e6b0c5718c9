#include <LibraryBrowser/DocumentPicture.h>

#include "ThumbnailTexture.h"

namespace ostrel {

namespace {

constexpr int symbolSize = 28;
constexpr double missingOpacity = 0.45;

}

DocumentPicture DocumentPicture::make(int width, int height)
{
    DocumentPicture picture { gtk_overlay_new(), gtk_picture_new(), gtk_image_new() };
    gtk_widget_set_size_request(picture.frame, width, height);
    // The page's corners follow a rounded edge.
    gtk_widget_set_overflow(picture.frame, GTK_OVERFLOW_HIDDEN);
    gtk_image_set_pixel_size(GTK_IMAGE(picture.symbol), symbolSize);
    // Its document is read by its name; its page drawn small says nothing more.
    gtk_accessible_update_state(GTK_ACCESSIBLE(picture.page), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    gtk_accessible_update_state(GTK_ACCESSIBLE(picture.symbol), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    // The page lies over the frame rather than sizing it: a frame made taller by its neighbours
    // would otherwise give the page the extra height.
    gtk_overlay_set_child(GTK_OVERLAY(picture.frame), picture.symbol);
    gtk_overlay_add_overlay(GTK_OVERLAY(picture.frame), picture.page);
    return picture;
}

const char* DocumentPicture::symbolName(const LibraryDocument& document)
{
    if (document.remote)
        return "ostrel-arrow.triangle.branch-symbolic";
    if (document.state == PointerState::missing)
        return "dialog-warning-symbolic";
    return "text-x-generic-symbolic";
}

void DocumentPicture::showDocument(const LibraryDocument& document) const
{
    gtk_image_set_from_icon_name(GTK_IMAGE(symbol), symbolName(document));
    gtk_widget_set_opacity(frame, document.state == PointerState::missing ? missingOpacity : 1.0);
}

void DocumentPicture::clearPage() const
{
    gtk_picture_set_paintable(GTK_PICTURE(page), nullptr);
    gtk_widget_set_visible(symbol, TRUE);
}

void DocumentPicture::showPage(std::shared_ptr<const ThumbnailImage> image) const
{
    GdkTexture* texture = textureOf(std::move(image));
    gtk_picture_set_paintable(GTK_PICTURE(page), GDK_PAINTABLE(texture));
    g_object_unref(texture);
    gtk_widget_set_visible(symbol, FALSE);
}

bool DocumentPicture::hasPage() const
{
    return gtk_picture_get_paintable(GTK_PICTURE(page)) != nullptr;
}

}
