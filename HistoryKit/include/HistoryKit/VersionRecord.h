#pragma once

#include <PlatformKit/Uuid.h>

#include <PlatformKit/Clock.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// One row of the history database. Only HistoryStore creates, reads, changes and deletes rows;
// everything else sees versions as FileVersion values.
struct VersionRecord {
    Uuid id;
    Uuid pointerId;
    std::int64_t sequence = 0;
    Date date;
    std::string contentHash;
    std::int64_t size = 0;
    // Raw value of a VersionSource; unknown text reads back as "saved".
    std::string source;
    std::optional<std::string> name;
    std::string fileName;
    std::string path;
    std::optional<Uuid> restoredFrom;
    std::optional<std::string> note;
};

}
