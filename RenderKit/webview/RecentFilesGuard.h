#pragma once

#include <string>

namespace ostrel {

// Keeps files that only the program itself reads out of the user's recently used files.
// GTK's file printer adds every file it prints to the default GtkRecentManager and offers no way
// to stop it: after the job has ended it looks up the file's type in the background, adds the
// entry then, and the manager writes its list a quarter of a second later. The guard takes the
// entry out as soon as it appears, before that write, and should the write come first, right
// after it. Every other entry stays as it was; turning GTK's "gtk-recent-files-enabled" setting
// off for the print instead would make the manager empty the user's whole list. Main thread only.
class RecentFilesGuard {
public:
    // Watches for an entry of `uri` from now on and removes it, for half a minute at most.
    static void keepOut(std::string uri);
};

}
