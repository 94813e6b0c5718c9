/*
 * Supplies the sidebar section for notices about moved and missing files: whether it shows, its
 * menus, and the icons and texts of its rows. A chosen menu item goes to activate, which either
 * acts at once through the store and the edits or only sets a prompt. After notices are cleared,
 * they are read again from the store, so the section follows what is stored there.
 */
#include <MovedAndMissing/MovedAndMissingSection.h>

#include <MovedAndMissing/LibraryEdits.h>
#include <MovedAndMissing/MissingFiles.h>
#include <MovedAndMissing/SidebarPrompts.h>

#include <AppModel/AppModel.h>

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

namespace ostrel {

using Action = MovedAndMissingSection::MenuItem::Action;

std::string SidebarPrompts::removeAllMissingTitle(std::size_t count)
{
    if (count == 1)
        return "Remove 1 missing file from the library?";
    return "Remove " + std::to_string(count) + " missing files from the library?";
}

bool MovedAndMissingSection::isVisible() const
{
    return !m_model.notices.get().empty();
}

std::size_t MovedAndMissingSection::count() const
{
    return m_model.notices.get().size();
}

std::vector<MovedAndMissingSection::MenuItem> MovedAndMissingSection::optionsMenu() const
{
    // Both missing-file commands need a missing notice with a pointer. With only moved notices
    // they are disabled, while Clear All stays enabled.
    bool anyMissing = !m_missing.missingPointerIDs().empty();
    return {
        { Action::locateAll, "Locate All…", anyMissing, {} },
        { Action::removeAllMissing, "Remove All Missing…", anyMissing, {} },
        { Action::divider, {}, true, {} },
        { Action::clearAll, "Clear All", true, {} },
    };
}

std::vector<std::string> MovedAndMissingSection::projectNames(const Notice& notice) const
{
    if (!notice.pointerID)
        return {};
    return m_edits.projectNames(*notice.pointerID);
}

std::vector<MovedAndMissingSection::MenuItem> MovedAndMissingSection::rowMenu(const Notice& notice) const
{
    std::vector<MenuItem> items;
    // A notice without a pointer, or one about a gone folder, gets only Clear.
    if (notice.pointerID && notice.kind != Notice::Kind::folderGone) {
        if (notice.kind == Notice::Kind::missing)
            items.push_back({ Action::locate, "Locate…", true, {} });
        else
            items.push_back({ Action::relink, "Relink…", true, {} });
        // The plain name travels with the item because removePointers finds the project by it, not
        // by the quoted title. A missing file in two projects gets six items, counting the
        // divider.
        for (const auto& name : projectNames(notice))
            items.push_back({ Action::removeFromProject, "Remove from “" + name + "”", true, name });
        items.push_back({ Action::removeFromLibrary, "Remove from Library…", true, {} });
        items.push_back({ Action::divider, {}, true, {} });
    }
    items.push_back({ Action::clear, "Clear", true, {} });
    return items;
}

void MovedAndMissingSection::activate(const MenuItem& item, const std::optional<Notice>& notice, UndoManager* undo)
{
    if (!item.enabled)
        return;
    // The first switch takes the actions for the whole section, which need no notice. The others
    // go on to the second switch, which requires one.
    switch (item.action) {
    case Action::locateAll:
        m_prompts.setLocatingAll(true);
        return;
    case Action::removeAllMissing:
        m_prompts.setRemovingAllMissing(true);
        return;
    case Action::clearAll:
        clearAll();
        return;
    case Action::divider:
        return;
    default:
        break;
    }
    if (!notice)
        return;
    switch (item.action) {
    case Action::clear:
        dismiss(*notice);
        return;
    case Action::locate:
        if (notice->pointerID)
            m_prompts.setLocating(LocateRequest { *notice->pointerID, notice->name });
        return;
    case Action::relink:
        if (notice->pointerID)
            m_prompts.setRelinking(*notice->pointerID);
        return;
    // This acts at once and can be undone, whereas removal from the library below only sets a
    // prompt.
    case Action::removeFromProject:
        if (notice->pointerID)
            m_edits.removePointers({ *notice->pointerID }, item.project, undo);
        return;
    case Action::removeFromLibrary:
        if (notice->pointerID)
            m_prompts.setRemovingFromLibrary(LibraryRemoval { Uuid::random(), { *notice->pointerID }, notice->name });
        return;
    default:
        return;
    }
}

void MovedAndMissingSection::dismiss(const Notice& notice)
{
    try {
        m_model.store().dismissNotice(notice.id);
    } catch (const std::exception&) {
    }
    // Runs even if the dismissal threw, so the row stays while the store still holds the notice.
    reloadNotices(m_model);
}

void MovedAndMissingSection::clearAll()
{
    try {
        m_model.store().clearNotices();
    } catch (const std::exception&) {
    }
    reloadNotices(m_model);
}

std::string MovedAndMissingSection::symbol(Notice::Kind kind)
{
    switch (kind) {
    case Notice::Kind::missing:
    case Notice::Kind::folderGone:
        return "dialog-warning-symbolic";
    case Notice::Kind::inTrash:
        return "user-trash-symbolic";
    case Notice::Kind::moved:
        return "mail-forward-symbolic";
    }
    // Each kind listed above returns from the switch; this covers any other value.
    return "dialog-warning-symbolic";
}

// A file in the trash counts as a warning too, although its icon is not the warning one.
bool MovedAndMissingSection::isWarning(Notice::Kind kind)
{
    return kind != Notice::Kind::moved;
}

std::string MovedAndMissingSection::detail(const Notice& notice, const std::vector<std::string>& projects,
    std::chrono::system_clock::time_point now)
{
    // Negative for a notice in the past, which ICU words as "ago": 30 minutes back is -1800.
    auto seconds = std::chrono::duration<double>(notice.at - std::chrono::time_point_cast<std::chrono::microseconds>(now)).count();
    std::string line;
    UErrorCode status = U_ZERO_ERROR;
    icu::RelativeDateTimeFormatter format(icu::Locale::getDefault(), nullptr, UDAT_STYLE_LONG,
        UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_SUCCESS(status)) {
        icu::UnicodeString text;
        // Named presentation ("yesterday", "now") in the largest whole unit.
        struct Unit {
            double seconds;
            URelativeDateTimeUnit unit;
        };
        // Lengths in seconds, largest first, since the loop below takes the first unit that fits.
        // A year counts as 365 days and a month as 30.
        const Unit units[] = { { 31536000, UDAT_REL_UNIT_YEAR }, { 2592000, UDAT_REL_UNIT_MONTH },
            { 604800, UDAT_REL_UNIT_WEEK }, { 86400, UDAT_REL_UNIT_DAY }, { 3600, UDAT_REL_UNIT_HOUR },
            { 60, UDAT_REL_UNIT_MINUTE }, { 1, UDAT_REL_UNIT_SECOND } };
        auto magnitude = seconds < 0 ? -seconds : seconds;
        // Under one second no unit fits, so seconds stay chosen and the offset is cut to 0, which
        // reads as "now".
        Unit chosen = units[6];
        for (const auto& unit : units) {
            if (magnitude >= unit.seconds) {
                chosen = unit;
                break;
            }
        }
        status = U_ZERO_ERROR;
        // The cast drops the fraction towards zero. A notice 90 minutes old is -5400 seconds, so
        // hours are chosen and -1.5 becomes -1, one hour ago.
        format.format(static_cast<double>(static_cast<long long>(seconds / chosen.seconds)), chosen.unit, text, status);
        if (U_SUCCESS(status))
            text.toUTF8String(line);
    }
    // Project names follow the time, as in "yesterday · Work, Notes"; without projects the
    // separator is left out too.
    if (!projects.empty()) {
        line += " · ";
        for (std::size_t i = 0; i < projects.size(); ++i)
            line += (i ? ", " : "") + projects[i];
    }
    return line;
}

std::string MovedAndMissingSection::accessibleLabel(const Notice& notice, std::string_view message, std::string_view detail)
{
    return notice.name + ". " + std::string(message) + ". " + std::string(detail);
}

}
