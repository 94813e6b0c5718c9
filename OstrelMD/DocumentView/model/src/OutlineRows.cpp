/*
 * Turns a document's headings into rows for an outline list, up to a limit, words the note about
 * headings left out, and starts the scroll when a row is chosen.
 */
#include <DocumentView/OutlineRows.h>

#include <algorithm>
#include <span>

namespace ostrel {

std::vector<OutlineRow> outlineRows(const std::vector<RenderedHeading>& headings, std::size_t limit)
{
    std::vector<OutlineRow> rows;
    if (headings.empty())
        return rows;
    // Taken over all headings, not just those within `limit`, so a row's inset doesn't depend on
    // the cut. Levels 2, 3, 2 are inset by 0, 1 and 0 steps. The dereference relies on the early
    // return for an empty list.
    const int smallest = std::ranges::min_element(headings, {}, &RenderedHeading::level)->level;
    const std::size_t count = std::min(limit, headings.size());
    rows.reserve(count);
    for (const auto& heading : std::span(headings).first(count)) {
        OutlineRow row;
        row.id = heading.id;
        row.text = heading.text.empty() ? std::string("Untitled") : heading.text;
        row.level = heading.level;
        row.inset = (heading.level - smallest) * OutlineRow::insetPerLevel;
        row.accessibleLabel = row.text + ", heading level " + std::to_string(heading.level);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string moreHeadingsNote(std::size_t more)
{
    return std::to_string(more) + (more == 1 ? " more heading is" : " more headings are") + " not listed.";
}

void chooseHeading(ReaderSession& session, const std::optional<std::string>& id, const std::function<void()>& onSelect)
{
    if (!id)
        return;
    // The scroll runs detached and owns its copy of the id; `onSelect` doesn't wait for it to
    // finish.
    startDetached(session.scrollToHeading(*id));
    if (onSelect)
        onSelect();
}

}
