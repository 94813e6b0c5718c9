#pragma once

#include <PlatformKit/Uuid.h>
#include <HistoryKit/VersionRecord.h>
#include <HistoryKit/VersionSource.h>

#include <PlatformKit/Clock.h>

#include <cstdint>
#include <optional>
#include <string>

namespace ostrel {

// A snapshot of one version as the store handed it out; later renames do not reach it.
struct FileVersion {
    Uuid id;
    Uuid pointerID;
    std::int64_t sequence = 0;
    Date date;
    std::string hash;
    std::int64_t size = 0;
    VersionSource source = VersionSource::saved;
    std::optional<std::string> name;
    std::string fileName;
    std::string path;
    std::optional<Uuid> restoredFrom;
    std::optional<std::string> note;

    // A source text that is no raw value becomes `saved`.
    static FileVersion from(const VersionRecord& record);

    // All twelve fields equal; texts compare under Unicode canonical equivalence, so a name
    // typed precomposed equals the same name decomposed.
    friend bool operator==(const FileVersion& a, const FileVersion& b);
};

}
