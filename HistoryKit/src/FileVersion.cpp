#include <HistoryKit/FileVersion.h>

namespace ostrel {

FileVersion FileVersion::from(const VersionRecord& record)
{
    return FileVersion {
        .id = record.id,
        .pointerID = record.pointerId,
        .sequence = record.sequence,
        .date = record.date,
        .hash = record.contentHash,
        .size = record.size,
        .source = versionSourceFromRawValue(record.source).value_or(VersionSource::saved),
        .name = record.name,
        .fileName = record.fileName,
        .path = record.path,
        .restoredFrom = record.restoredFrom,
        .note = record.note,
    };
}

}
