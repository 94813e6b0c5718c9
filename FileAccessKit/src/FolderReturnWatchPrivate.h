#pragma once

#include <filesystem>

namespace ostrel {

class InotifyChannel;
struct InotifyEvent;

// Waits for a folder to exist at a path again, through a watch on the nearest folder above it that
// exists: a watch on the folder itself ends with the folder, and nothing would say when a new one is
// made. Main thread only.
class FolderReturnWatch {
public:
    // `channel` must outlive this object.
    FolderReturnWatch(InotifyChannel& channel, std::filesystem::path folder);
    // Removes its watch.
    ~FolderReturnWatch();
    FolderReturnWatch(const FolderReturnWatch&) = delete;
    FolderReturnWatch& operator=(const FolderReturnWatch&) = delete;

    // Watches the nearest existing folder above the path, in place of any earlier watch. Returns
    // true, watching nothing, when the folder is there already. Call it again after every event the
    // watch owns: the folder, or a folder between, may have come back, or the watched one gone.
    bool arm();
    void disarm();
    bool owns(const InotifyEvent& event) const;

private:
    InotifyChannel& m_channel;
    std::filesystem::path m_folder;
    int m_watch = -1;
};

}
