#pragma once

#include <PlatformKit/Uuid.h>

#include <optional>
#include <utility>

namespace ostrel {

// A sheet kept in the shared model together with the window that shows it, so that of all the
// windows observing the model only that one presents it. `Item` has an `id` and equality.
//
//   empty:          no item, no window      shown nowhere
//   pending:        an item, no window      shown nowhere until an active window claims it
//   taken by w:     an item and window w    shown in w only
//
// Whoever asks for a sheet stores a whole new request with an item and no window.
template<class Item>
struct SheetRequest {
    std::optional<Item> item;
    std::optional<Uuid> window;

    SheetRequest() = default;
    explicit SheetRequest(Item requested)
        : item(std::move(requested))
    {
    }

    // The item when `presenter` holds the request; empty otherwise.
    std::optional<Item> itemFor(const Uuid& presenter) const
    {
        if (window && *window == presenter)
            return item;
        return std::nullopt;
    }

    // Takes a pending request for `presenter` when that window is in use (active). A taken
    // request is never taken again, so the first active window wins.
    void claim(const Uuid& presenter, bool inUse)
    {
        if (!inUse || !item || window)
            return;
        window = presenter;
    }

    // Clears the request when `presenter` holds it; another window's or a pending request is
    // left alone.
    void release(const Uuid& presenter)
    {
        if (!window || *window != presenter)
            return;
        item.reset();
        window.reset();
    }

    friend bool operator==(const SheetRequest&, const SheetRequest&) = default;
};

}
