/*
 * Gives the wording and icon for one row of the version list. The source of a version selects a
 * fixed label and symbol, while title and detail combine the label with the name and dates. A name
 * takes the title's place, and the time then moves to the detail.
 */
#include <HistoryViews/VersionRow.h>

#include <HistoryViews/VersionDates.h>

namespace ostrel {

std::string_view VersionRow::label(VersionSource source)
{
    switch (source) {
    case VersionSource::edited:
        return "Edited in Ostrel MD";
    case VersionSource::saved:
        return "Saved";
    case VersionSource::opened:
        return "Opened";
    case VersionSource::changedOutside:
        return "Changed outside Ostrel MD";
    case VersionSource::created:
        return "Created";
    case VersionSource::restored:
        return "Restored";
    case VersionSource::kept:
        return "Kept before a change";
    case VersionSource::converted:
        return "Converted to markdown";
    }
    // Reached only by a value outside the listed sources; it is then treated as saved.
    return "Saved";
}

// Freedesktop icon names standing in for the platform's symbols.
std::string_view VersionRow::symbol(VersionSource source)
{
    switch (source) {
    case VersionSource::edited:
    case VersionSource::saved:
        return "document-edit-symbolic";
    case VersionSource::opened:
        return "text-x-generic-symbolic";
    case VersionSource::changedOutside:
        return "document-save-symbolic";
    case VersionSource::created:
        return "document-new-symbolic";
    case VersionSource::restored:
        return "document-revert-symbolic";
    case VersionSource::kept:
        return "folder-download-symbolic";
    case VersionSource::converted:
        return "x-office-document-symbolic";
    }
    return "document-edit-symbolic";
}

std::string VersionRow::title() const
{
    if (version.name)
        return *version.name;
    return versionTimeText(version.date);
}

// An unnamed restored version reads "Restored from" and the date of its source, or just "Restored"
// if the source isn't known. A named version saved at 3:07 PM reads "3:07 PM, Saved".
std::string VersionRow::detail() const
{
    std::string text(label(version.source));
    if (version.source == VersionSource::restored && restoredFrom)
        text += " from " + versionDateTimeText(restoredFrom->date);
    if (version.name)
        return versionTimeText(version.date) + ", " + text;
    return text;
}

std::string_view VersionRow::symbol() const
{
    return symbol(version.source);
}

}
