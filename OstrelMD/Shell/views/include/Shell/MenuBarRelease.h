#pragma once

#include <PlatformKit/GObjectPtr.h>
#include <PlatformKit/SignalConnection.h>

#include <gtk/gtk.h>

#include <vector>

namespace ostrel {

// Makes a window's menu bar let go of its titles once no menu of it is open. The toolkit selects
// the title under the pointer and gives it the keyboard focus, and does so again when a menu
// closes while the pointer still rests on the title that opened it (the menu chosen from with the
// keyboard, closed with Escape or by a screen reader): the title then looks active and what is
// typed next goes nowhere. Here a menu's title goes back to plain as its menu closes, until the
// pointer moves again, and the focus goes back to where it was before the bar took it. With no
// menu open, the title shown selected is the one under the pointer, or none.
// Main thread; the bar and its window outlive it.
class MenuBarRelease {
public:
    MenuBarRelease(GtkWindow* window, GtkWidget* bar);
    ~MenuBarRelease();
    MenuBarRelease(const MenuBarRelease&) = delete;
    MenuBarRelease& operator=(const MenuBarRelease&) = delete;

    // Where the keyboard was before `window`'s menu bar took it, while the bar or one of its menus
    // holds it: a command chosen there acts on that. Otherwise, or with none, the window's focus.
    static GtkWidget* focusOutsideBar(GtkWindow* window);

private:
    void followItems();
    void settleSoon();
    void settle();
    bool menuOpen() const;
    GtkWidget* selectedTitle() const;
    GtkWidget* titleAt(double x, double y) const;
    void followPointer(GtkWidget* selected);
    void letGo();
    void restoreFocus();

    GtkWindow* m_window;
    GtkWidget* m_bar;
    // Ours, which watches the pointer; the bar keeps the reference.
    GtkEventController* m_ownMotion = nullptr;
    GObjectPtr<GListModel> m_items;
    // The focus before the bar took it; a weak reference, cleared when that widget goes.
    GWeakRef m_lastFocus;
    // A menu closed and the pointer has not moved since: the title's selection is the toolkit's.
    bool m_justClosed = false;
    // Where the pointer last moved on the bar, in the bar's coordinates, and whether it is still
    // on the bar: off it, no title is under the pointer, and one the toolkit selects is let go.
    double m_pointerX = -1;
    double m_pointerY = -1;
    bool m_pointerOnBar = false;
    guint m_settleSource = 0;
    std::vector<SignalConnection> m_itemSignals;
    SignalConnection m_itemsChanged;
    SignalConnection m_focusChanged;
    SignalConnection m_motion;
    SignalConnection m_pointerLeft;
};

}
