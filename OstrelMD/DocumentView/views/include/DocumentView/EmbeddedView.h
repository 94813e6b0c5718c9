#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace ostrel {

// A widget that another subsystem's view made, with the object that owns it: the host keeps
// `owner` for as long as it shows `widget`. An empty value shows nothing.
struct EmbeddedView {
    GtkWidget* widget = nullptr;
    std::shared_ptr<void> owner;
};

}
