#pragma once

#include <gtk/gtk.h>

#include <string>

namespace ostrel {

// "Show in Files" from a window: when the folder cannot be shown, an alert over the window
// that `from` is in says so (over the application's window in front when that one has closed).
// One such alert shows at a time per window, so a choice of many files brings one.
struct ShowInFilesAlert {
    static void show(GtkWidget* from, const std::string& path);
    // The alert itself; a parent of none makes it a window of its own.
    static void present(GtkWindow* parent, const std::string& path, const std::string& reason);
};

}
