#pragma once

#include "AppModelTestSupport.h"

#include <PlatformKit/Logger.h>
#include <PlatformKit/MainLoop.h>
#include <PlatformKit/UndoManager.h>
#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/LocalProjectStore.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <string>
#include <vector>

namespace ostrel::testing {

// A cell as text that tells every stored value apart (reals to the last bit).
inline std::string cellText(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL:
        return "<null>";
    case SQLITE_FLOAT: {
        char buffer[64];
        auto end = std::to_chars(buffer, buffer + sizeof buffer, sqlite3_column_double(statement, column)).ptr;
        return "r:" + std::string(buffer, end);
    }
    case SQLITE_BLOB: {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
        return "b:" + std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
    }
    default:
        return "t:" + std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
    }
}

// Every row of every table of a store file, each row as one text, sorted: two libraries are
// the same when these are equal.
inline std::map<std::string, std::vector<std::string>> rowsOf(const std::filesystem::path& file)
{
    std::map<std::string, std::vector<std::string>> tables;
    sqlite3* database = nullptr;
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return tables;
    }
    sqlite3_busy_timeout(database, 10000);
    std::vector<std::string> names;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name", -1, &statement,
        nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    for (const auto& name : names) {
        auto& rows = tables[name];
        const std::string sql = "SELECT * FROM \"" + name + "\"";
        sqlite3_prepare_v2(database, sql.c_str(), -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                row += cellText(statement, column);
                row += '|';
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        std::sort(rows.begin(), rows.end());
    }
    sqlite3_close(database);
    return tables;
}

inline void executeOn(const std::filesystem::path& file, const char* sql)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &database), SQLITE_OK);
    // The model's background passes write to the same file; wait for them as the store does.
    sqlite3_busy_timeout(database, 10000);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(database);
}

// A model over a library on disk, user files in a folder of their own, and a window's undo
// manager. `endEvent()` ends the user event, closing the undo step it registered.
class LibraryEditTest : public ::testing::Test {
protected:
    std::filesystem::path libraryFolder() const { return services.folder / "library"; }
    std::filesystem::path portableFile() const { return libraryFolder() / "Portable.store"; }

    std::map<std::string, std::vector<std::string>> libraryRows() const
    {
        auto rows = rowsOf(libraryFolder() / "Portable.store");
        for (auto& [name, table] : rowsOf(libraryFolder() / "Local.store"))
            rows["local." + name] = std::move(table);
        // What the last pass over the disk saw of each file: written by the model's background
        // reconcile on its own schedule, not by an edit, so no edit or undo can be held to it.
        rows.erase("local.LocalStateRecord");
        return rows;
    }

    std::filesystem::path file(const std::string& name) const { return files.write(name, "# " + name + "\n"); }

    Uuid group(const char* title, const Uuid& project, const std::optional<Uuid>& parent = std::nullopt)
    {
        auto siblings = store->children(parent, project);
        auto after = siblings.empty() ? std::nullopt : std::optional<Uuid>(siblings.back().id);
        auto id = store->addNode(TreeNode::Kind::group, std::string(title), std::nullopt, project, parent, after);
        model.reloadProjects();
        return id;
    }

    // Registers a file and gives its pointer, in no project.
    Uuid document(const std::string& name) { return store->pointerID(file(name)); }

    // Titles of a parent's children, as the store lists them.
    std::vector<std::string> titles(const Uuid& project, const std::optional<Uuid>& parent = std::nullopt)
    {
        std::vector<std::string> result;
        for (const auto& node : store->children(parent, project))
            result.push_back(node.displayTitle());
        return result;
    }

    static void endEvent() { MainLoop::runPending(); }

    ModelServices services;
    TemporaryFolder files;
    std::unique_ptr<BookmarkService> bookmarks = BookmarkService::makePathBookmarks();
    WorkerPool storePool { 1 };
    std::shared_ptr<LocalProjectStore> store
        = LocalProjectStore::openCreatingDirectory(libraryFolder(), { bookmarks.get(), &storePool });
    AppModel model { services.services(), { .store = store, .history = nullptr, .github = nullptr, .makeStore = nullptr } };
    UndoManager undo;
    LogCapture log;
};

}
