#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ostrel {

// Tells that a relink was refused, with the model's message; dismissed with OK. Main thread.
struct RelinkRefusalAlert {
    static constexpr const char* title = "Not Relinked";
    static void present(GtkWindow* parent, const std::string& message);
};

}
