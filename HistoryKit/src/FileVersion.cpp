/*
 * Compares versions field by field and builds them from database rows.
 */
#include <HistoryKit/FileVersion.h>

#include <PlatformKit/Text.h>

namespace ostrel {

namespace {

// Two absent texts are equal, but an absent text differs from an empty one.
bool sameText(const std::optional<std::string>& a, const std::optional<std::string>& b)
{
    if (!a || !b)
        return !a && !b;
    return canonicallyEquivalent(*a, *b);
}

}

bool operator==(const FileVersion& a, const FileVersion& b)
{
    // Texts go through canonicallyEquivalent while the other fields use ==, so a defaulted
    // operator would not be the same comparison.
    return a.id == b.id && a.pointerID == b.pointerID && a.sequence == b.sequence && a.date == b.date
        && canonicallyEquivalent(a.hash, b.hash) && a.size == b.size && a.source == b.source
        && sameText(a.name, b.name) && canonicallyEquivalent(a.fileName, b.fileName)
        && canonicallyEquivalent(a.path, b.path) && a.restoredFrom == b.restoredFrom && sameText(a.note, b.note);
}

FileVersion FileVersion::from(const VersionRecord& record)
{
    // Designated initialisers must follow the field order of FileVersion. A field added there but
    // not here would still compile and keep its default.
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
