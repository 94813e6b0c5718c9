#pragma once

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <vector>

namespace ostrel {

// Keeps reads, safe writes and restores of one file in this process from overlapping: any number of
// readers of a path at once, or one writer. Paths are compared after making them absolute, normal and
// free of symbolic links in their existing part, so two spellings of one file share a lock.
class FileCoordinator {
public:
    // Holds the claim until destroyed. Move-only.
    class Access {
    public:
        Access() = default;
        Access(Access&&) noexcept = default;
        Access& operator=(Access&&) noexcept = default;
        ~Access();

    private:
        friend class FileCoordinator;
        struct Claim;
        std::vector<std::shared_ptr<Claim>> m_claims;
    };

    // The one coordinator of the process.
    static FileCoordinator& shared();

    FileCoordinator();
    ~FileCoordinator();
    FileCoordinator(const FileCoordinator&) = delete;
    FileCoordinator& operator=(const FileCoordinator&) = delete;

    // Block until the claim is granted. Claims on several paths (a move names source and destination)
    // are taken in a fixed order, so two movers never wait for each other.
    [[nodiscard]] Access coordinateReading(const std::filesystem::path& path);
    [[nodiscard]] Access coordinateWriting(const std::filesystem::path& path);
    [[nodiscard]] Access coordinateWriting(std::initializer_list<std::filesystem::path> paths);

    // The key under which `path` is coordinated.
    static std::string keyFor(const std::filesystem::path& path);

private:
    struct State;
    Access claim(std::vector<std::string> keys, bool exclusive);
    std::shared_ptr<State> m_state;
};

}
