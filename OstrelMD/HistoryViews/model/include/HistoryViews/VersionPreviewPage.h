#pragma once

#include <PlatformKit/Task.h>
#include <RenderKit/LineDiff.h>
#include <RenderKit/ReaderDocument.h>

#include <vector>

namespace ostrel {

// The history sheet's own reader page, as the sheet's controller drives it. The view implements
// it over a reader controller and its web view; tests fake it.
class VersionPreviewPage {
public:
    virtual ~VersionPreviewPage() = default;
    virtual Task<void> present(ReaderDocument document) = 0;
    virtual Task<void> clearChanges() = 0;
    virtual Task<void> markChanges(std::vector<LineRange> lines) = 0;
};

}
