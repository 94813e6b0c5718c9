#include <DocumentView/DocumentToolbarFit.h>

#include <algorithm>
#include <numeric>

namespace ostrel {

const std::vector<DocumentToolbarFit::Item>& DocumentToolbarFit::givingWay()
{
    // The desk and the projects are the rarest errands; Download a Copy is all a GitHub document
    // offers beyond reading, so it stands longer. The mode picker is the widest and the most used:
    // it goes only where a narrow window has room for nothing else.
    static const std::vector<Item> order {
        Item::desk, Item::addToProject, Item::outline, Item::focus, Item::share, Item::download, Item::mode,
    };
    return order;
}

DocumentToolbarFit::Fit DocumentToolbarFit::fitting(double available, double fixed, double more,
    const std::vector<ItemWidth>& items)
{
    auto widthOf = [](double sum, const ItemWidth& entry) { return sum + entry.width; };
    double standing = std::accumulate(items.begin(), items.end(), 0.0, widthOf);
    if (fixed + standing <= available)
        return {};
    Fit fit;
    for (const auto& entry : items) {
        if (entry.narrowWidth > 0 && entry.narrowWidth < entry.width) {
            standing -= entry.width - entry.narrowWidth;
            fit.narrowed.push_back(entry.item);
        }
    }
    if (fixed + standing <= available)
        return fit;
    double room = available - fixed - more;
    for (Item item : givingWay()) {
        if (standing <= room)
            break;
        auto found = std::ranges::find(items, item, &ItemWidth::item);
        if (found == items.end())
            continue;
        auto narrowed = std::ranges::find(fit.narrowed, item);
        standing -= narrowed != fit.narrowed.end() ? found->narrowWidth : found->width;
        if (narrowed != fit.narrowed.end())
            fit.narrowed.erase(narrowed);
        fit.overflowing.push_back(item);
    }
    std::vector<Item> inOrder;
    for (const auto& entry : items) {
        if (std::ranges::find(fit.overflowing, entry.item) != fit.overflowing.end())
            inOrder.push_back(entry.item);
    }
    fit.overflowing = std::move(inOrder);
    return fit;
}

}
