/*
 * Keeps the places visited in a back and a forward list around the current one. visit() records a
 * new place and clears the forward list, while step() moves between the lists.
 */
#include <DocumentView/NavigationHistory.h>

#include <LibraryBrowser/LibraryScope.h>

namespace ostrel {

const Uuid& NavigationHistory::homeID()
{
    return LibraryScope::homeID();
}

bool NavigationHistory::visit(std::optional<Uuid> id)
{
    Uuid shown = id.value_or(homeID());
    if (current == shown)
        return false;
    if (current)
        push(*current, back);
    current = shown;
    forward.clear();
    return true;
}

std::optional<Uuid> NavigationHistory::step(Step direction, const std::function<bool(const Uuid&)>& canShow)
{
    auto& from = direction == Step::back ? back : forward;
    auto& to = direction == Step::back ? forward : back;
    while (!from.empty()) {
        Uuid id = from.back();
        // Removed before the tests, so an entry that cannot be shown, or is already current, is
        // gone for good.
        from.pop_back();
        if (canShow && !canShow(id))
            continue;
        if (current == id)
            continue;
        if (current)
            push(*current, to);
        current = id;
        return id;
    }
    return std::nullopt;
}

void NavigationHistory::push(const Uuid& id, std::vector<Uuid>& list)
{
    list.push_back(id);
    // The oldest entries go first.
    if (list.size() > limit)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - limit));
}

}
