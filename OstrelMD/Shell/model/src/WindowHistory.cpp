/*
 * Keeps back and forward lists around a current ID, each with its newest entry last.
 */
#include <Shell/WindowHistory.h>

#include <LibraryBrowser/LibraryScope.h>

namespace ostrel {

void WindowHistory::push(std::vector<Uuid>& list, const Uuid& id)
{
    list.push_back(id);
    // Trims from the front, so the oldest entries go first.
    if (list.size() > maximumLength)
        list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(list.size() - maximumLength));
}

bool WindowHistory::visit(std::optional<Uuid> selection)
{
    Uuid id = selection.value_or(LibraryScope::homeID());
    if (m_current == id)
        return false;
    if (m_current)
        push(m_back, *m_current);
    // A new visit ends the old way forward.
    m_forward.clear();
    m_current = id;
    return true;
}

std::optional<Uuid> WindowHistory::step(NavigationStep direction, const std::function<bool(const Uuid&)>& accepts)
{
    auto& from = direction == NavigationStep::back ? m_back : m_forward;
    auto& to = direction == NavigationStep::back ? m_forward : m_back;
    while (!from.empty()) {
        Uuid candidate = from.back();
        from.pop_back();
        // A refused entry is gone for good. With A, B behind C and B refused, going back lands on
        // A, and only C moves to the forward list. If all are refused, m_current stays.
        if (accepts && !accepts(candidate))
            continue;
        if (m_current)
            push(to, *m_current);
        m_current = candidate;
        return candidate;
    }
    return std::nullopt;
}

}
