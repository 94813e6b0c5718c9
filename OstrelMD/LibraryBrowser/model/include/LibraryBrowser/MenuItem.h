#pragma once

#include <functional>
#include <string>
#include <vector>

namespace ostrel {

// One entry of a menu as the model decides it; a view renders a list of these (to a GMenu).
struct MenuItem {
    enum class Kind { action, submenu, divider };

    Kind kind = Kind::action;
    std::string title;
    bool enabled = true;
    // Shown as a tooltip; empty for none.
    std::string help;
    // A symbolic icon name, or empty.
    std::string icon;
    std::function<void()> action;
    std::vector<MenuItem> children;

    static MenuItem divider() { return { Kind::divider, {}, true, {}, {}, {}, {} }; }
    static MenuItem button(std::string title, std::function<void()> action, bool enabled = true)
    {
        return { Kind::action, std::move(title), enabled, {}, {}, std::move(action), {} };
    }
    static MenuItem submenu(std::string title, std::vector<MenuItem> children)
    {
        return { Kind::submenu, std::move(title), true, {}, {}, {}, std::move(children) };
    }
};

// The titles of the items, dividers written "—" and submenus followed by their items in
// brackets: a compact form for tests and logs.
std::vector<std::string> outline(const std::vector<MenuItem>& items);

}
