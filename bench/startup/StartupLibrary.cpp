// Prepares the library the start-up benchmark opens: the application's library in
// $XDG_DATA_HOME/ostrelmd with 50,000 pointers to real markdown files below FILES, spread over
// 50 granted folders, with Recents and a project tree, as a large library of a real user.
//
//   XDG_DATA_HOME=DIR ostrel-startup-library FILES
#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/PathRules.h>
#include <PlatformKit/WorkerPool.h>
#include <ProjectKit/LocalProjectStore.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace ostrel;

namespace {

constexpr int kPointers = 50000;
constexpr int kGrants = 50;
constexpr int kRecents = 20;
constexpr int kNodes = 5000;
constexpr int kGroups = 50;

}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: XDG_DATA_HOME=DIR ostrel-startup-library FILES\n");
        return 2;
    }
    std::filesystem::path files = std::filesystem::absolute(argv[1]);
    auto bookmarks = BookmarkService::makePathBookmarks();
    WorkerPool pool { 2 };
    auto store = LocalProjectStore::open(/*inMemory=*/false, LocalProjectStore::Options { bookmarks.get(), &pool });
    auto& database = store->database();
    database.transaction([&] {
        std::vector<Uuid> roots;
        auto root = database.prepare("INSERT INTO main.RootRecord (id, kind, displayName, isFolder) VALUES (?1, 'deviceLocal', ?2, 1)");
        auto grant = database.prepare("INSERT INTO local.LocalGrantRecord (rootId, bookmark, lastKnownPath) VALUES (?1, ?2, ?3)");
        for (int i = 0; i < kGrants; ++i) {
            auto folder = files / ("folder" + std::to_string(i));
            std::filesystem::create_directories(folder / "notes");
            Uuid id = Uuid::random();
            roots.push_back(id);
            root.reset();
            root.bindText(1, id.toString());
            root.bindText(2, folder.filename().string());
            root.run();
            grant.reset();
            grant.bindText(1, id.toString());
            grant.bindBlob(2, bookmarks->make(folder));
            grant.bindText(3, normalisedPath(folder));
            grant.run();
        }
        auto pointer = database.prepare("INSERT INTO main.PointerRecord (id, rootId, relativePath) VALUES (?1, ?2, ?3)");
        auto state = database.prepare("INSERT INTO local.LocalStateRecord (pointerId, state) VALUES (?1, 'current')");
        auto recent = database.prepare("INSERT INTO local.LocalRecentRecord (pointerId, openedAt) VALUES (?1, ?2)");
        std::vector<Uuid> pointers;
        for (int i = 0; i < kPointers; ++i) {
            std::string relative = "notes/doc" + std::to_string(i) + ".md";
            std::ofstream(files / ("folder" + std::to_string(i % kGrants)) / relative) << "# Document " << i << "\n";
            Uuid id = Uuid::random();
            pointers.push_back(id);
            pointer.reset();
            pointer.bindText(1, id.toString());
            pointer.bindText(2, roots[i % kGrants].toString());
            pointer.bindText(3, relative);
            pointer.run();
            state.reset();
            state.bindText(1, id.toString());
            state.run();
            if (i < kRecents) {
                recent.reset();
                recent.bindText(1, id.toString());
                recent.bindDouble(2, 1000.0 + i);
                recent.run();
            }
        }
        Uuid project = Uuid::random();
        auto projectRow = database.prepare("INSERT INTO main.ProjectRecord (id, name, sortKey, createdAt) VALUES (?1, 'Big', 0, 0)");
        projectRow.bindText(1, project.toString());
        projectRow.run();
        auto node = database.prepare("INSERT INTO main.NodeRecord (id, projectId, parentId, sortKey, kind, pointerId) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        std::vector<Uuid> groups;
        for (int i = 0; i < kNodes; ++i) {
            Uuid id = Uuid::random();
            bool isGroup = i < kGroups;
            node.reset();
            node.bindText(1, id.toString());
            node.bindText(2, project.toString());
            if (isGroup)
                node.bindNull(3);
            else
                node.bindText(3, groups[i % groups.size()].toString());
            node.bindDouble(4, i);
            node.bindText(5, isGroup ? "group" : "filePointer");
            if (isGroup)
                node.bindNull(6);
            else
                node.bindText(6, pointers[i].toString());
            node.run();
            if (isGroup)
                groups.push_back(id);
        }
    });
    std::printf("library with %d pointers in %s\n", kPointers, std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "(default)");
    return 0;
}
