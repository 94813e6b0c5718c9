/*
 * Builds a library in the order its rows depend on each other: folders with their grants, then
 * pointers that name a folder, then a project whose nodes name pointers and groups. Each step
 * keeps its new ids in a list, and the next step picks from it by index, so the order of the loops
 * matters. The shape sets the sizes, and the ids a caller needs later come back in the result.
 */
#pragma once
// Fills a library store with a large user's library in one transaction, straight through SQL:
// granted folders, pointers with their states, Recents, and one project with a flat tree of groups
// and file pointers. Shared by the store benchmark and the start-up benchmark's library.
#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/LocalProjectStore.h>
#include <ProjectKit/PathRules.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ostrel::bench {

// The counts depend on each other. Groups are part of the nodes: 5,000 nodes with 50 groups leave
// 4,950 files. Node i uses pointer i, so there must be at least as many pointers as nodes.
// Pointers need at least one grant and file nodes at least one group, since both are shared out by
// remainder.
struct LibraryShape {
    int pointers = 50000;
    int grants = 500;
    int recents = 20;
    int nodes = 5000;
    int groups = 50;
    // Write each pointer's markdown file (under folderN/notes/) as well as its record.
    bool writeFiles = false;
};

// The order carries meaning: pointers[i] lies in the folder numbered i % grants.
struct FilledLibrary {
    std::vector<Uuid> pointers;
    std::vector<Uuid> groups;
    Uuid project;
};

inline FilledLibrary fillLibrary(LocalProjectStore& store, BookmarkService& bookmarks,
                                 const std::filesystem::path& files, const LibraryShape& shape)
{
    FilledLibrary filled;
    auto& database = store.database();
    database.transaction([&] {
        std::vector<Uuid> roots;
        auto root = database.prepare("INSERT INTO main.RootRecord (id, kind, displayName, isFolder) VALUES (?1, 'deviceLocal', ?2, 1)");
        auto grant = database.prepare("INSERT INTO local.LocalGrantRecord (rootId, bookmark, lastKnownPath) VALUES (?1, ?2, ?3)");
        for (int i = 0; i < shape.grants; ++i) {
            auto folder = files / ("folder" + std::to_string(i));
            // The notes folder is needed only when files are written, because opening a stream
            // does not create folders.
            std::filesystem::create_directories(shape.writeFiles ? folder / "notes" : folder);
            Uuid id = Uuid::random();
            roots.push_back(id);
            // SQLite takes new values only after a statement that has run is reset. This lets one
            // prepared statement serve the whole loop.
            root.reset();
            root.bindText(1, id.toString());
            root.bindText(2, folder.filename().string());
            root.run();
            grant.reset();
            grant.bindText(1, id.toString());
            grant.bindBlob(2, bookmarks.make(folder));
            grant.bindText(3, normalisedPath(folder));
            grant.run();
        }
        auto pointer = database.prepare("INSERT INTO main.PointerRecord (id, rootId, relativePath) VALUES (?1, ?2, ?3)");
        auto state = database.prepare("INSERT INTO local.LocalStateRecord (pointerId, state) VALUES (?1, 'current')");
        auto recent = database.prepare("INSERT INTO local.LocalRecentRecord (pointerId, openedAt) VALUES (?1, ?2)");
        for (int i = 0; i < shape.pointers; ++i) {
            std::string relative = "notes/doc" + std::to_string(i) + ".md";
            if (shape.writeFiles)
                std::ofstream(files / ("folder" + std::to_string(i % shape.grants)) / relative) << "# Document " << i << "\n";
            Uuid id = Uuid::random();
            filled.pointers.push_back(id);
            pointer.reset();
            pointer.bindText(1, id.toString());
            // The same remainder chooses the folder of the file above, so record and file agree:
            // with 500 grants, pointer 501 is folder1/notes/doc501.md.
            pointer.bindText(2, roots[i % shape.grants].toString());
            pointer.bindText(3, relative);
            pointer.run();
            state.reset();
            state.bindText(1, id.toString());
            state.run();
            if (i < shape.recents) {
                recent.reset();
                recent.bindText(1, id.toString());
                // Later pointers count as opened later: 20 recents get the times 1000 to 1019.
                recent.bindDouble(2, 1000.0 + i);
                recent.run();
            }
        }
        filled.project = Uuid::random();
        auto projectRow = database.prepare("INSERT INTO main.ProjectRecord (id, name, sortKey, createdAt) VALUES (?1, 'Big', 0, 0)");
        projectRow.bindText(1, filled.project.toString());
        projectRow.run();
        auto node = database.prepare("INSERT INTO main.NodeRecord (id, projectId, parentId, sortKey, kind, pointerId) "
                                     "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        for (int i = 0; i < shape.nodes; ++i) {
            Uuid id = Uuid::random();
            bool isGroup = i < shape.groups;
            node.reset();
            node.bindText(1, id.toString());
            node.bindText(2, filled.project.toString());
            // Groups come first and sit at the top level. Files are then dealt out in turn: with
            // 50 groups, node 50 goes into group 0 and node 51 into group 1, which gives each
            // group 99 files.
            if (isGroup)
                node.bindNull(3);
            else
                node.bindText(3, filled.groups[i % filled.groups.size()].toString());
            node.bindDouble(4, i);
            node.bindText(5, isGroup ? "group" : "filePointer");
            if (isGroup)
                node.bindNull(6);
            else
                node.bindText(6, filled.pointers[i].toString());
            node.run();
            if (isGroup)
                filled.groups.push_back(id);
        }
    });
    return filled;
}

}
