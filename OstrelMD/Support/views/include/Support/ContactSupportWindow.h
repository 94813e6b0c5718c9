#pragma once

#include <Support/ContactSupportSetup.h>

#include <gtk/gtk.h>

namespace ostrel {

class ContactSupportView;

// The window titles and sizes the content as the "support" scene does.
inline constexpr const char* contactSupportTitle = "Contact Support";
inline constexpr int contactSupportWidth = 480;
inline constexpr int contactSupportMinimumHeight = 520;

// Opens a new Contact Support window of `application` (may be null), above `parent` when one is
// given. The window owns its content and model: closing it stops a request in flight. Returns
// the window, owned by the toolkit's list of windows.
GtkWindow* openContactSupportWindow(GtkApplication* application, GtkWindow* parent, ContactSupportSetup setup);

// The content of a window opened above; null for any other window.
ContactSupportView* contactSupportViewOf(GtkWindow* window);

}
