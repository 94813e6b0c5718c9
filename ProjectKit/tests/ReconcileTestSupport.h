#pragma once

#include "LibraryTestSupport.h"

#include <PlatformKitTesting/RunProgram.h>
#include <PlatformKitTesting/TemporaryDataHome.h>

#include <ProjectKit/BookmarkService.h>
#include <ProjectKit/PathRules.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::testing {

// Runs a program with arguments (no shell) in a scratch folder of its own, so that tests running at
// once never share its output files; its exit status, or -1 when it could not run.
inline int run(std::vector<std::string> arguments)
{
    TemporaryFolder scratch;
    return runProgram(scratch.path(), std::move(arguments)).status;
}

inline bool installed(const std::string& program)
{
    return run({ "sh", "-c", "command -v \"$0\" >/dev/null", program }) == 0;
}

// The bytes of `text`, as a file's contents are handed to the store once read.
inline std::span<const std::uint8_t> bytesOf(std::string_view text)
{
    return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
}

// Bookmarks that find an item again by its identity anywhere below the searched folders, the
// way the desktop's bookmarks follow a file that was moved or trashed.
class FollowingBookmarks final : public BookmarkService {
public:
    explicit FollowingBookmarks(std::vector<std::filesystem::path> searched)
        : m_searched(std::move(searched))
    {
    }

    std::vector<std::uint8_t> make(const std::filesystem::path& path) override
    {
        if (failMaking)
            throw std::runtime_error("no bookmark");
        auto identity = fileIdentity(path.string());
        if (!identity)
            throw std::runtime_error("nothing there");
        std::string text = *identity + "\n" + normalisedPath(path);
        return { text.begin(), text.end() };
    }

    std::optional<Resolved> resolve(std::span<const std::uint8_t> bookmark) override
    {
        std::string text(bookmark.begin(), bookmark.end());
        auto newline = text.find('\n');
        if (newline == std::string::npos)
            return std::nullopt;
        auto identity = text.substr(0, newline);
        std::filesystem::path recorded = text.substr(newline + 1);
        if (fileIdentity(recorded.string()) == identity)
            return Resolved { recorded, false };
        for (const auto& folder : m_searched) {
            std::error_code error;
            for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
                 it.increment(error)) {
                if (fileIdentity(it->path().string()) == identity)
                    return Resolved { it->path(), true };
            }
        }
        return std::nullopt;
    }

    Lease acquire(const std::filesystem::path&) override { return {}; }

    std::atomic<bool> failMaking { false };

private:
    std::vector<std::filesystem::path> m_searched;
};

// A temporary data home whose home Trash already exists, as on a desktop that has used it.
class DataHomeWithTrash : public TemporaryDataHome {
public:
    explicit DataHomeWithTrash(const std::filesystem::path& folder)
        : TemporaryDataHome(folder)
    {
        std::filesystem::create_directories(folder / "Trash" / "files");
        std::filesystem::create_directories(folder / "Trash" / "info");
    }
};


// What random changes did to a document, and so what a pass must then say of it.
enum class Fate { stays, moved, trashed, deleted };

struct TrackedDocument {
    Uuid id;
    std::filesystem::path where;
    Fate fate = Fate::stays;
    // The folder it was made in.
    std::filesystem::path folder = {};
};

// Every tracked document's state and path after a pass agree with what was done to it.
inline void expectPassMatchesFates(const std::vector<TrackedDocument>& documents,
    const std::unordered_map<Uuid, PointerState>& states, const ProjectStore::PointerTable& paths)
{
    for (const auto& document : documents) {
        SCOPED_TRACE(document.where.string());
        switch (document.fate) {
        case Fate::stays:
            EXPECT_EQ(states.at(document.id), PointerState::current);
            EXPECT_EQ(paths.at(document.id), normalisedPath(document.where));
            break;
        case Fate::moved:
            EXPECT_EQ(states.at(document.id), PointerState::moved);
            EXPECT_EQ(paths.at(document.id), normalisedPath(document.where));
            break;
        case Fate::trashed:
            EXPECT_EQ(states.at(document.id), PointerState::inTrash);
            break;
        case Fate::deleted:
            EXPECT_EQ(states.at(document.id), PointerState::missing);
            break;
        }
    }
}

// A store over real folders in a temporary disk, with a Trash, checked through `bookmarks`.
class ReconcileDisk : public ::testing::Test {
protected:
    ~ReconcileDisk() override { store.reset(); }

    void open(BookmarkService& bookmarks)
    {
        LocalProjectStore::Options options;
        options.bookmarks = &bookmarks;
        store = std::make_unique<LocalProjectStore>(std::nullopt, options);
    }

    std::unordered_map<Uuid, PointerState> pass() { return runTask(store->reconcile(std::nullopt)); }

    std::vector<std::pair<std::string, std::optional<std::string>>> noticesOf(const Uuid& pointer)
    {
        auto statement = store->database().prepare(
            "SELECT kind, newPath FROM local.LocalNoticeRecord WHERE pointerId = ?1 ORDER BY rowid");
        statement.bindText(1, pointer.toString());
        std::vector<std::pair<std::string, std::optional<std::string>>> rows;
        while (statement.step())
            rows.emplace_back(statement.columnText(0), statement.columnOptionalText(1));
        return rows;
    }

    // A folder root with files a.md and b.md, all checked once.
    std::pair<Uuid, Uuid> notesFolder()
    {
        disk.write("notes/a.md", "alpha");
        disk.write("notes/b.md", "beta");
        store->addRoot(disk / "notes");
        auto a = store->pointerID(disk / "notes/a.md");
        auto b = store->pointerID(disk / "notes/b.md");
        pass();
        return { a, b };
    }

    TemporaryFolder disk;
    TemporaryFolder data;
    DataHomeWithTrash dataHome { data.path() };
    std::unique_ptr<LocalProjectStore> store;
};

}
