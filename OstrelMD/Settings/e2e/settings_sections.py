"""A folder handed to the program comes up in the Add Folder sheet, whose project picker reads its
choice by its text. The Settings window hosts the other subsystems' sections: the Files pane lists the folder the
library holds, with its Remove button held back while the folder has files in the library, and the
history keep choice is stored at once; the Editor pane shows the focus and Zivodav Eror sections,
its controls named once each for screen readers.
The View menu's sidebar item follows the window: Hide Sidebar becomes Show Sidebar."""

import os

from ostrel_e2e import (note_lost, Journey, JourneyFailure, check, check_choice_popup, choice_rows, click, do_action, extents, find_all,
                        find_first, role, says_twice, screenshot, press_key, settings_file, settings_value, shown_tabs,
                        wait_until, xdotool, settled_extents)

import pyatspi


def on_screen(node):
    return extents(node)[2] > 0 and extents(node)[3] > 0


def click_node(node):
    x, y, width, height = settled_extents(node)
    click(x + width // 2, y + height // 2)


def show_pane(app, name, marker):
    """Clicks the pane's tab until a row of that pane (`marker`) is on screen."""
    for attempt in range(4):
        for tab in shown_tabs(app.wait_for_frame("Settings"), name):
            click_node(tab)
            try:
                return wait_until(lambda: next((node for node in find_all(app.wait_for_frame("Settings"), marker)
                                                if on_screen(node)), None), timeout=10, what=f"the {name} pane")
            except JourneyFailure:
                note_lost(f"the {name} pane")
                continue
    raise JourneyFailure(f"the {name} pane did not come up")


def controls_named_twice(app):
    """The names of the Settings window's controls on screen that say their title twice."""
    return [node.name for node in find_all(app.wait_for_frame("Settings"), lambda node: role(node) in
                                           ("check box", "toggle button", "switch", "slider", "combo box",
                                            "list item", "push button"), limit=600)
            if on_screen(node) and says_twice(node.name)]


def menu_titles(app, frame):
    """The View menu's sidebar item names, read with the menu open; the menu is closed again."""
    title = wait_until(lambda: next(iter(find_all(frame, lambda node: role(node) == "menu item"
                                                  and node.name == "View")), None), what="the View menu")

    def sidebar_items():
        return {node.name for node in find_all(app.accessible(), lambda node: role(node) in
                                               ("menu item", "check menu item", "radio menu item"), limit=400)
                if node.name and "Sidebar" in node.name} or None

    # A click that arrives while the window is still settling is lost; a person clicks again.
    for attempt in range(4):
        click_node(title)
        try:
            names = wait_until(sidebar_items, timeout=10, what="the View menu's sidebar item")
            break
        except JourneyFailure:
            note_lost("the View menu's sidebar item")
            if attempt == 3:
                raise
    press_key(0xff1b)
    return names


with Journey("settings-sections") as journey:
    # The window opens at the height of the pane last selected: the Files pane's, tall enough for
    # its folder list without scrolling.
    with open(settings_file(), "a") as handle:
        handle.write("settings.pane=files\n")
    folder = os.path.join(journey.scratch, "Notes")
    os.makedirs(folder, exist_ok=True)
    journey.file(os.path.join("Notes", "a.md"), "# A\n")

    app = journey.start_app()
    app.wait_until_ready()
    reader = app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()

    # The folder joins the library through the Add Folder sheet, as one opened from a file manager.
    check(journey.run_program(folder) == 0, "the folder was handed to the running program")
    add = app.find(lambda node: node.description == "addFolder.add" and role(node) == "push button",
                   "the Add Folder sheet's Add button")
    # Its project picker's one choice is read by its text, the list open and closed again.
    picker = app.find(lambda node: node.description == "addFolder.project" and role(node) == "combo box",
                      "the Add Folder sheet's project picker")
    check(picker.name == "Project", f"the project picker is named Project: {picker.name!r}")
    # It takes the keyboard through a button of its own, read by the picker's name and the choice shown.
    button = find_first(picker, lambda node: role(node) in ("push button", "toggle button"))
    check(button and (button.name, button.description) == ("Project", "New Project “Notes”"),
          f"the project picker's button is read by its name and choice: {button and (button.name, button.description)}")
    check_choice_popup(app, picker, "the Add Folder sheet's project picker",
                       os.path.join(journey.artifacts, "settings-sections-add-folder-project-open.png"))
    shown = [row.name for row in choice_rows(picker, False)]
    check(shown == ["New Project “Notes”"], f"the picker shows the new project: {shown}")
    do_action(add, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.description == "addFolder.add"),
               what="the Add Folder sheet to close")

    # The sidebar item's title follows the window.
    check("Hide Sidebar" in menu_titles(app, reader), "the sidebar is shown: the item offers to hide it")
    app.choose_menu("View", "Hide Sidebar", frame=reader)
    titles = menu_titles(app, reader)
    check("Show Sidebar" in titles, f"the hidden sidebar's item offers to show it: {titles}")

    app.choose_menu("Edit", "Settings…", frame=reader)
    app.wait_for_frame("Settings")
    show_pane(app, "Files", lambda node: role(node) == "list item" and "Notes" in (node.name or ""))
    # In the Settings window: the sidebar's tree behind it names its rows too.
    row = wait_until(lambda: find_first(app.wait_for_frame("Settings"), lambda node: role(node) == "list item"
                                        and "Notes" in (node.name or "") and on_screen(node)),
                     what="the granted folder's row")
    remove = app.find(lambda node: role(node) == "push button" and node.name == "Remove Folder" and on_screen(node),
                      "the Remove Folder button")
    click_node(row)
    wait_until(lambda: row.getState().contains(pyatspi.STATE_SELECTED), what="the folder's row selected")
    check(not remove.getState().contains(pyatspi.STATE_SENSITIVE),
          "a folder with files in the library cannot be removed")
    screenshot(os.path.join(journey.artifacts, "settings-sections-files.png"))

    # The keep choice is stored the moment it changes. The pane scrolls; a taller window shows
    # the History rows, as a person would drag it taller.
    window = xdotool("search", "--sync", "--onlyvisible", "--name", "^Settings$").split()[0]
    xdotool("windowsize", "--sync", window, "540", "980")
    check(settings_value("history.keepVersions") in (None, "forever"), "versions are kept forever at first")
    keep = app.find(lambda node: role(node) != "label" and node.name and "Keep versions" in node.name
                    and on_screen(node), "the Keep versions row")
    for attempt in range(3):
        click_node(keep)
        try:
            wait_until(lambda: next((node for node in find_all(app.accessible(), lambda node: node.name == "90 Days"
                                                                        and role(node) in ("label", "list item"), limit=400)
                                              if on_screen(node) and extents(node)[1] > extents(keep)[1] + 10), None),
                                timeout=5, what="the keep choices")
            break
        except JourneyFailure:
            note_lost("the keep choices")
            if attempt == 2:
                raise
    # The open list takes the keys: two down from Forever is 90 Days.
    for key in (0xff54, 0xff54, 0xff0d):
        press_key(key)
    wait_until(lambda: settings_value("history.keepVersions") == "ninetyDays", what="the keep choice stored")

    show_pane(app, "Editor", lambda node: role(node) == "list item" and node.name and "Key sounds" in node.name)
    app.find(lambda node: role(node) == "slider" and on_screen(node), "the focus fade slider")
    sounds = app.find(lambda node: role(node) in ("check box", "toggle button", "switch") and node.name
                      and "Key sounds" in node.name and on_screen(node), "the Key sounds switch")
    check(sounds.name == "Key sounds", f"the Key sounds switch is named once: {sounds.name!r}")
    twice = controls_named_twice(app)
    check(not twice, f"no control of the Editor pane says its name twice: {twice}")
    screenshot(os.path.join(journey.artifacts, "settings-sections-editor.png"))
