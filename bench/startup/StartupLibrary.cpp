// Prepares the library the start-up benchmark opens: the application's library in
// $XDG_DATA_HOME/ostrelmd with 50,000 pointers to real markdown files below FILES, spread over
// 50 granted folders, with Recents and a project tree, as a large library of a real user.
//
//   XDG_DATA_HOME=DIR ostrel-startup-library FILES
#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/PathRules.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include "../LibraryFill.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

constexpr int kDefaultPointers = 50000;
constexpr int kGrants = 50;
constexpr int kRecents = 20;
constexpr int kNodes = 5000;
constexpr int kGroups = 50;

}

int main(int argc, char** argv)
{
    int pointers = argc == 3 ? std::atoi(argv[2]) : kDefaultPointers;
    if ((argc != 2 && argc != 3) || pointers <= 0) {
        std::fprintf(stderr, "usage: XDG_DATA_HOME=DIR ostrel-startup-library FILES [POINTERS]\n");
        return 2;
    }
    std::filesystem::path files = std::filesystem::absolute(argv[1]);
    // The application's own bookmarks, so that the documents are found where they are when it
    // starts, as in a real user's library.
    auto& bookmarks = BookmarkService::standard();
    WorkerPool pool { 2 };
    auto store = LocalProjectStore::open(/*inMemory=*/false, LocalProjectStore::Options { &bookmarks, &pool });
    bench::fillLibrary(*store, bookmarks, files,
        bench::LibraryShape { .pointers = pointers, .grants = kGrants, .recents = kRecents, .nodes = kNodes,
                              .groups = kGroups, .writeFiles = true });
    std::printf("library with %d pointers in %s\n", pointers, std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "(default)");
    return 0;
}
