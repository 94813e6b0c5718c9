#pragma once

#include <PlatformKit/Uuid.h>
#include <PlatformKit/WorkerPool.h>
#include <RenderKit/RenderedHeading.h>
#include <RenderKit/SharedText.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ostrel {

// The outline of a long document's edited text, made from the text on a worker: the page draws
// such a text anew for minutes before it tells its outline, and a heading typed away stayed
// listed all that while. One outline is made at a time, so typing piles up no work; a text given
// meanwhile waits in place of any that waited before, and what was made from a text replaced
// meanwhile is dropped. Main thread only.
class EditedOutline {
public:
    using Made = std::function<void(std::vector<RenderedHeading>, const Uuid& document)>;
    using Maker = std::function<std::vector<RenderedHeading>(const SharedText&)>;

    // `made` gets each outline worth showing; `maker` runs on `pool` (the outline of the text,
    // unless a test gives another).
    EditedOutline(WorkerPool& pool, Made made, Maker maker = {});
    ~EditedOutline();
    EditedOutline(const EditedOutline&) = delete;
    EditedOutline& operator=(const EditedOutline&) = delete;

    // `text` is what `document` holds now.
    void textChanged(SharedText text, Uuid document);
    // Nothing under way or waiting is shown any more (another document is shown, or none).
    void stop();
    // Whether an outline is being made.
    bool making() const { return m_making; }

private:
    struct Edit {
        SharedText text;
        Uuid document;
        std::uint64_t number = 0;
    };
    void makeNext();

    WorkerPool& m_pool;
    Made m_made;
    Maker m_maker;
    std::optional<Edit> m_waiting;
    bool m_making = false;
    // The number of the newest text given, and the first one still worth showing.
    std::uint64_t m_newest = 0;
    std::uint64_t m_shownFrom = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}
