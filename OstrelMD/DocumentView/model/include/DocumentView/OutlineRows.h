#pragma once

#include <DocumentView/ReaderSession.h>

#include <RenderKit/RenderedHeading.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ostrel {

// One row of the outline's "Contents": a heading indented by its depth below the shallowest one.
struct OutlineRow {
    static constexpr int insetPerLevel = 12;

    std::string id;
    // The heading's text, or "Untitled".
    std::string text;
    int level = 0;
    int inset = 0;
    // "Usage, heading level 2".
    std::string accessibleLabel;

    friend bool operator==(const OutlineRow&, const OutlineRow&) = default;
};

// The rows of `headings`, in their order: of the first `limit` of them, indented as among all.
std::vector<OutlineRow> outlineRows(const std::vector<RenderedHeading>& headings, std::size_t limit = SIZE_MAX);

// The outline lists this many headings at most: a panel of a hundred thousand rows would hold the
// window for minutes, and no one reads an outline that long.
inline constexpr std::size_t outlineRowLimit = 1000;
// The note under an outline cut at the limit, for the `more` headings it leaves out.
std::string moreHeadingsNote(std::size_t more);

// The user chose a row: the session scrolls to it on its own, and `onSelect` runs at once,
// without waiting for the scroll. Choosing no row does nothing.
void chooseHeading(ReaderSession& session, const std::optional<std::string>& id, const std::function<void()>& onSelect);

}
