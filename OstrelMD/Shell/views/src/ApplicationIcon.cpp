/*
 * Registers the application's resources before looking the icon up in them; the caller owns the
 * texture.
 */
#include <Shell/ApplicationIcon.h>

#include <Resources/ApplicationResources.h>

namespace ostrel {

GObjectPtr<GdkPaintable> applicationIcon()
{
    registerApplicationResources();
    return adoptGObject(GDK_PAINTABLE(gdk_texture_new_from_resource(applicationIconResource)));
}

}
