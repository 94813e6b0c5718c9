/*
 * Audits a history folder from outside the library, calling SQLite, zstd and OpenSSL directly, and
 * adds small helpers for hashing, sizing and running programs. A record in History.store leads to
 * its blob through its content hash, which is also the blob's file name. Both checks read the
 * database first and walk the Blobs tree second: historyProblems decompresses and hashes each
 * blob, while leftovers compares names only. Problems are gathered as strings, so an empty vector
 * means that nothing was found.
 */
#include "HistoryTestSupport.h"

#include <openssl/evp.h>
#include <sqlite3.h>
#include <zstd.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace ostrel::testing {

std::string sha256Hex(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string text;
    // Two hex digits and the terminating null. The padding keeps every byte two characters wide:
    // 0x0a becomes "0a", so 32 digest bytes give 64 characters.
    char buffer[3];
    for (unsigned int index = 0; index < length; ++index) {
        snprintf(buffer, sizeof buffer, "%02x", digest[index]);
        text += buffer;
    }
    return text;
}

static std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::int64_t sizeOfFiles(const std::filesystem::path& folder)
{
    std::int64_t total = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file())
            total += static_cast<std::int64_t>(item.file_size());
    }
    return total;
}

// The size and hash of what a blob file holds; nothing when it does not decompress.
struct BlobContent {
    std::int64_t size = 0;
    std::string hash;
};

// A zero-byte file counts as empty content and never reaches zstd, which would find no frame
// header in it.
static std::optional<BlobContent> blobContent(const std::filesystem::path& blob)
{
    const std::string compressed = readFile(blob);
    if (compressed.empty())
        return BlobContent { 0, sha256Hex("") };
    auto size = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    // Both sentinels are huge unsigned values, so they must be ruled out before the size is used
    // to allocate.
    if (size == ZSTD_CONTENTSIZE_ERROR || size == ZSTD_CONTENTSIZE_UNKNOWN)
        return std::nullopt;
    // Written whole by the decompression: no need to clear it first.
    auto output = std::make_unique_for_overwrite<char[]>(size);
    // The buffer has room only for what the first frame declares, so a further frame with content
    // makes this call fail.
    auto produced = ZSTD_decompress(output.get(), size, compressed.data(), compressed.size());
    if (ZSTD_isError(produced) || produced != size)
        return std::nullopt;
    return BlobContent { static_cast<std::int64_t>(size), sha256Hex(std::string_view(output.get(), size)) };
}

std::vector<std::string> historyProblems(const std::filesystem::path& folder, bool allowTemporaries)
{
    std::vector<std::string> problems;
    // Versions share blobs, and both checks below read every blob: each is read once.
    std::map<std::filesystem::path, std::optional<BlobContent>> contents;
    // Failed results are kept too. The returned reference stays valid while more blobs are added,
    // because a std::map does not move its entries.
    auto contentOf = [&](const std::filesystem::path& blob) -> const std::optional<BlobContent>& {
        auto found = contents.find(blob);
        if (found == contents.end())
            found = contents.emplace(blob, blobContent(blob)).first;
        return found->second;
    };
    sqlite3* database = nullptr;
    auto file = folder / "History.store";
    // Without SQLITE_OPEN_CREATE a missing store is an error, not a new empty database. SQLite may
    // hand out a handle even when opening fails, hence the close.
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(database);
        return { "cannot open " + file.string() };
    }
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr);
    // A sound database yields the single row "ok"; otherwise the first row already describes a
    // fault.
    if (sqlite3_step(statement) != SQLITE_ROW
        || std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) != "ok")
        problems.push_back("integrity check failed");
    sqlite3_finalize(statement);

    sqlite3_prepare_v2(database, "SELECT contentHash, size FROM VersionRecord", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string hash(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        auto size = sqlite3_column_int64(statement, 1);
        // A hash starting "3fa9" is looked up in Blobs/3f, under the full hash plus ".zst".
        auto blob = folder / "Blobs" / hash.substr(0, 2) / (hash + ".zst");
        // Must come before contentOf: a missing file would read as an empty string and pass for
        // empty content.
        if (!std::filesystem::is_regular_file(blob)) {
            problems.push_back("record without blob " + hash);
            continue;
        }
        auto& content = contentOf(blob);
        if (!content || content->size != size || content->hash != hash)
            problems.push_back("blob does not match its record " + hash);
    }
    sqlite3_finalize(statement);
    sqlite3_close(database);

    // The directory iterator throws on a missing folder. Its absence is no problem in itself, and
    // records that needed it are reported above.
    if (!std::filesystem::exists(folder / "Blobs"))
        return problems;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder / "Blobs")) {
        if (!item.is_regular_file())
            continue;
        auto name = item.path().filename().string();
        // Skipped before hashing, since a half-written file need not decompress.
        if (name.starts_with(".") && name.ends_with(".tmp")) {
            if (!allowTemporaries)
                problems.push_back("temporary file left " + name);
            continue;
        }
        auto& content = contentOf(item.path());
        // Any other file has to be named by its content's hash, so a stray file is reported here,
        // but an intact blob that no record uses is not.
        if (!content || content->hash + ".zst" != name)
            problems.push_back("blob does not hash to its name " + name);
    }
    return problems;
}

std::vector<std::string> leftovers(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    std::set<std::string> named;
    sqlite3* database = nullptr;
    auto file = folder / "History.store";
    // If the store does not open, `named` stays empty and every .zst file below is reported as
    // unnamed.
    if (sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(database, "SELECT DISTINCT contentHash FROM VersionRecord", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            named.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    sqlite3_close(database);
    for (const auto& hash : named) {
        if (!std::filesystem::is_regular_file(folder / "Blobs" / hash.substr(0, 2) / (hash + ".zst")))
            found.push_back("record without blob " + hash);
    }
    if (!std::filesystem::exists(folder / "Blobs"))
        return found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder / "Blobs")) {
        auto name = item.path().filename().string();
        if (!item.is_regular_file())
            continue;
        // Dropping the last four characters turns "<hash>.zst" back into the hash. Files with
        // other endings are ignored here, unlike in historyProblems.
        if (name.starts_with(".") && name.ends_with(".tmp"))
            found.push_back("temporary file left " + name);
        else if (name.ends_with(".zst") && !named.contains(name.substr(0, name.size() - 4)))
            found.push_back("blob no record names " + name);
    }
    return found;
}

std::optional<std::string> runProgram(const std::vector<std::string>& arguments)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return std::nullopt;
    pid_t child = fork();
    if (child == 0) {
        dup2(pipeEnds[1], STDOUT_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        // These pointers borrow from `arguments`, which must hold at least the program's name.
        // execvp needs the closing null pointer.
        std::vector<char*> argv;
        for (const auto& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp fails; the non-zero status makes the parent return nothing.
        // _exit skips the exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    // While the parent holds a write end, read never reports end of file and the loop below would
    // hang.
    close(pipeEnds[1]);
    std::string output;
    char buffer[65536];
    ssize_t got;
    // Drained before waitpid: a child that fills the pipe blocks until someone reads, and would
    // never exit.
    while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

}
