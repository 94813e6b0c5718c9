#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace ostrel {

// Why a request of the asset scheme was refused; the web view sees it as a failed load.
enum class AssetFailure {
    fileDoesNotExist,
    cannotOpenFile,
    noPermissionsToReadFile,
};

// A request URL of the asset scheme, split into its parts. The path is percent-decoded; the
// query is kept as written so that its items can be decoded one by one.
struct AssetURL {
    std::string scheme; // lower case
    std::string host;   // lower case
    std::string path;
    std::optional<std::string> query;

    static std::optional<AssetURL> parse(std::string_view text);
    // The value of the first query item called `name`, percent-decoded; empty when absent.
    std::optional<std::string> queryItem(std::string_view name) const;
};

// Bytes with their content type.
struct AssetData {
    std::string data;
    std::string type;
};

// What a request is answered with: status 200, exactly these three headers, the body.
struct AssetResponse {
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers() const;
};

using AssetAnswer = std::variant<AssetResponse, AssetFailure>;

// Serves the private scheme "ostrelmd-asset" to the reader and editor pages: the page resources
// folder under host "app", and the document's images under host "doc", path "/image", query "p".
// Display-free: the web view glue hands each request to `start` and passes the answer on.
class AssetSchemeHandler {
public:
    static constexpr std::string_view scheme = "ostrelmd-asset";
    static constexpr std::string_view host = "app";
    static constexpr std::string_view documentHost = "doc";
    static constexpr std::string_view readerURL = "ostrelmd-asset://app/reader.html";
    static constexpr std::string_view editorURL = "ostrelmd-asset://app/editor.html";
    // The largest image served, on every path.
    static constexpr std::uintmax_t imageByteLimit = 64ull * 1024 * 1024;

    using TaskID = std::uint64_t;
    using Reply = std::function<void(AssetAnswer)>;
    using LoaderReply = std::function<void(std::optional<AssetData>)>;

    explicit AssetSchemeHandler(const std::filesystem::path& root);
    // The handler for the bundled "Web" folder; empty when the resources are missing.
    static std::unique_ptr<AssetSchemeHandler> bundled();

    const std::filesystem::path& root() const { return root_; }

    // Answers one request. Page resources and images from the disk are answered before this
    // returns; images from the loader when it replies (never when the task was stopped first).
    void start(TaskID task, std::string_view requestURL, Reply reply);
    // The web view gave up on a task: its loader answer is dropped.
    void stop(TaskID task);

    // The answer for a request that needs no loader; the loader path yields fileDoesNotExist here.
    AssetAnswer answerNow(std::string_view requestURL);

    // Reads the image a document image request names, with every access check.
    std::variant<AssetData, AssetFailure> localImage(std::string_view requestURL);

    static std::optional<std::filesystem::path> fileURL(std::string_view requestURL, const std::filesystem::path& root);
    static std::optional<std::filesystem::path> localImageURL(std::string_view requestURL, const std::filesystem::path& document);
    static std::string mimeType(std::string_view extension);
    // The page as served: with remote images blocked, the image policy of the two pages loses "https:".
    static std::string pageBytes(std::string_view relativePath, std::string bytes, bool blocksRemoteImages);
    // Whether `file` (already resolved) lies strictly beneath `grant` (already resolved).
    static bool isBeneath(const std::filesystem::path& file, const std::filesystem::path& grant);

    bool blocksRemoteImages = false;
    std::optional<std::filesystem::path> documentURL;
    // Given an image file, the granted folder through which it may be read, or empty.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)> localImageAccess;
    // When set, every document image goes to it with the image source text.
    std::function<void(const std::string& source, LoaderReply reply)> documentImageLoader;
    std::function<void()> onLocalImageDenied;

    const std::vector<std::filesystem::path>& deniedLocalImages() const { return deniedLocalImages_; }
    const std::vector<std::filesystem::path>& servedLocalImages() const { return servedLocalImages_; }
    const std::vector<std::string>& servedPaths() const { return servedPaths_; }
    // How many times a page whose image policy follows blocksRemoteImages has been served.
    int pagesServed() const { return pagesServed_; }
    const std::vector<std::string>& refusedURLs() const { return refusedURLs_; }

private:
    AssetAnswer pageResource(std::string_view requestURL);
    void loaderImage(TaskID task, std::string_view requestURL, const AssetURL& url, Reply reply);

    std::filesystem::path root_;
    std::unordered_map<std::string, std::string> cache_;
    std::set<TaskID> stoppedTasks_;
    std::set<TaskID> loading_;
    std::vector<std::filesystem::path> deniedLocalImages_;
    std::vector<std::filesystem::path> servedLocalImages_;
    std::vector<std::string> servedPaths_;
    std::vector<std::string> refusedURLs_;
    int pagesServed_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}
