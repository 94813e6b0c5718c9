#pragma once

#include <AppModel/LibraryDocument.h>

#include <PlatformKit/Clock.h>
#include <PlatformKit/Task.h>
#include <PlatformKit/WorkerPool.h>
#include <RenderKit/FrontMatter.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel {

class AppModel;
class ScriptRenderer;

// Which documents link to which files, and the front-matter tags of each document, read from
// the files themselves. A file is read again only when its modification time changed. Passes
// read on a worker, one pass at a time; the results are merged on the main thread. Paths are
// compared byte for byte: Notes.md and notes.md are two files. Main thread only.
class BacklinkIndex {
public:
    // Larger files are not read: they link nowhere and have no tags.
    static constexpr std::uint64_t maxFileBytes = 8 * 1024 * 1024;

    struct Entry {
        // The modification time when the file was read; none when it could not be examined.
        std::optional<Date> modified;
        // Path keys of the local files the document links to.
        std::set<std::string> targets;
        std::vector<std::string> tags;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // A library document with the file it is read from and the scope covering that file.
    struct Source {
        LibraryDocument document;
        std::filesystem::path url;
        std::filesystem::path scope;
    };

    using Cache = std::unordered_map<std::string, Entry>;
    using ReadList = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

    // `pool` runs the reading and must outlive the index.
    explicit BacklinkIndex(WorkerPool& pool);
    // Stops a running pass; its results are dropped.
    ~BacklinkIndex();
    BacklinkIndex(const BacklinkIndex&) = delete;
    BacklinkIndex& operator=(const BacklinkIndex&) = delete;

    // The candidates that link to the file `target`, sorted by name (localized standard order,
    // stable), never the target itself. Brings the index up to date for the candidates first
    // (see update()). A stopped caller gets none (or Cancelled from its own await); the pass
    // still ends and its results are kept.
    Task<std::optional<std::vector<LibraryDocument>>> backlinks(std::filesystem::path target,
        std::vector<LibraryDocument> candidates, AppModel& model);

    // Reads the documents whose files changed since the last pass (after any running pass)
    // and publishes their tags into `model.fileTags`. GitHub documents and documents whose
    // location cannot be resolved are left out. Gives the sources of the documents, or none
    // when the awaiting task was stopped (the pass still ends, and the tags are published);
    // none too when the index went meanwhile.
    Task<std::optional<std::vector<Source>>> update(std::vector<LibraryDocument> documents, AppModel& model);

    const Cache& cache() const;
    bool isScanning() const;
    // How many passes have read files so far.
    std::int64_t passCount() const;

    // The key of a file: its path, lexically normalised, without a trailing "/".
    static std::string pathKey(const std::filesystem::path& url);
    // The tags of a front matter: the first entry whose key is "tags" in any letter case; a
    // list gives its items, a text is split at ","; each item is trimmed of blanks, tabs, "#"
    // and quotes; empty items and repeats (ignoring letter case) are dropped, first form kept.
    static std::vector<std::string> tags(const std::optional<FrontMatter>& frontMatter);

    // Reads what the pass reads of one file, and makes one renderer for a whole pass. Any thread.
    class Reader {
    public:
        Reader();
        ~Reader();
        Reader(const Reader&) = delete;
        Reader& operator=(const Reader&) = delete;

        // None when `cache` holds an entry for `key` with the same modification time.
        // Otherwise the file's entry: only a regular file of at most maxFileBytes is read,
        // opened without blocking (a FIFO or device is never waited on); a file that cannot
        // be read, or grows past the limit while read, gives an entry without links or tags.
        std::optional<Entry> entry(const std::filesystem::path& url, const Cache& cache, const std::string& key);

    private:
        std::vector<std::string> links(const std::string& body);

        std::unique_ptr<ScriptRenderer> m_renderer;
    };

    // A whole pass: the entries of the files (url, scope) that changed, each read while a
    // lease on its scope is held. Stops early, with what it has, when `stop` is requested.
    static Cache readEntries(ReadList files, Cache cache, std::stop_token stop);

private:
    struct State;
    struct ScanRun;
    struct Location {
        std::optional<std::string> path;
        std::filesystem::path url;
        std::filesystem::path scope;
    };
    using ScanLocations = std::unordered_map<Uuid, std::pair<std::filesystem::path, std::filesystem::path>>;

    Task<std::optional<Source>> source(LibraryDocument document, const ScanLocations& locations, AppModel& model);
    std::shared_ptr<ScanRun> startScan(ReadList files);
    static Task<void> readPass(std::weak_ptr<State> weakState, std::shared_ptr<ScanRun> run, WorkerPool& pool,
        ReadList files, Cache cache);
    void publishTags(const std::vector<Source>& sources, AppModel& model) const;
    bool links(const Source& source, const std::string& key) const;

    WorkerPool& m_pool;
    std::shared_ptr<State> m_state;
    std::map<LibraryDocument::Target, Location> m_locations;
};

}
