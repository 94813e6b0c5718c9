#pragma once

#include <AppModel/AppModel.h>

#include <stop_token>

namespace ostrel {

// The backlink index and the tasks of reads and tag indexing; stopping them when the model
// goes means none of them touches it afterwards.
struct AppModel::IndexWork {
    explicit IndexWork(WorkerPool& pool)
        : index(pool)
    {
    }
    ~IndexWork()
    {
        recentsRefresh.request_stop();
        tagIndexing.request_stop();
    }

    BacklinkIndex index;
    std::stop_source recentsRefresh;
    std::stop_source tagIndexing;
    // The inverse of `paths`, valid while `foldersRevision` equals the key.
    std::optional<std::pair<std::int64_t, std::unordered_map<std::string, Uuid>>> pointersByPath;
};

}
