"""The toolbar's Share > Export… writes the shown document as an HTML file where the save panel
says; Share > Share Markdown offers the desktop's share services for the document."""

import os

import pyatspi
from ostrel_e2e import (Journey, check, check_no_toolkit_names, click, do_action, file_text, find_all, has_room, press,
                        role, save_through_panel, screenshot, settled_extents, wait_until, walk)


def shows_symbol(app, name):
    """Whether the Share menu's item `name` shows a picture beside its name."""
    return any(role(node) in ("image", "icon") and has_room(node)
               for item in find_all(app.accessible(), lambda node: role(node) == "menu item" and node.name == name
                                    and has_room(node))
               for node in walk(item, 4))


def open_share_menu(app):
    share = app.find(lambda node: role(node) == "push button" and node.name == "Share" and has_room(node), "the Share button")
    x, y, width, height = settled_extents(share)
    click(x + width // 2, y + height // 2)


with Journey("shell-toolbar-export") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    path = journey.file("plan.md", "# Plan\n\nThe first line of the plan.\n")
    target = os.path.join(journey.scratch, "plan-exported.html")
    if os.path.exists(target):
        os.remove(target)
    check(journey.run_program(path) == 0, "the file was handed to the running window")
    window = app.wait_for_frame("plan.md")

    open_share_menu(app)
    item = app.find(lambda node: role(node) == "menu item" and node.name == "Export\u2026" and has_room(node),
                    "the Share menu's Export\u2026")
    # Both of the menu's items show their symbols beside their names.
    for name in ("Share Markdown", "Export\u2026"):
        wait_until(lambda: shows_symbol(app, name), timeout=15, what=f"the symbol beside the Share menu's {name}")
    screenshot(os.path.join(journey.artifacts, "shell-toolbar-export-share-menu.png"))
    check_no_toolkit_names(app.accessible(), "the window with the toolbar's Share menu open")
    do_action(item, "click")

    sheet = app.wait_for_frame("Export \u201cplan.md\u201d")
    def html_chosen():
        html = next(iter(find_all(sheet, lambda node: node.name == "HTML")), None)
        if html is None:
            return False
        if html.getState().contains(pyatspi.STATE_CHECKED):
            return True
        # A press that comes while the sheet is still being filled is lost: a person looks and presses again.
        press(html)
        return False
    wait_until(html_chosen, what="the HTML choice taken")
    export = wait_until(lambda: next(iter(find_all(sheet, lambda node: role(node) == "push button"
                                                   and node.name == "Export")), None), what="the Export button")
    do_action(export, "click")

    save_through_panel(app, target, os.path.join(journey.artifacts, "shell-toolbar-export-panel.png"))

    wait_until(lambda: "The first line of the plan." in file_text(target), timeout=60, what="the HTML file on disk")
    check("<html" in file_text(target).lower(), "the file is an HTML page")
    wait_until(lambda: "Export \u201cplan.md\u201d" not in app.frame_titles(), what="the export sheet to close")
    check(app.is_running(), "the application keeps running")

    # Share Markdown: the desktop's share services, as in File > Share.
    open_share_menu(app)
    item = app.find(lambda node: role(node) == "menu item" and node.name == "Share Markdown" and has_room(node),
                    "the Share menu's Share Markdown")
    do_action(item, "click")
    for name in ("Copy", "Email\u2026"):
        service = app.find(lambda node: role(node) == "menu item" and node.name == name and has_room(node),
                           f"Share Markdown's {name}")
        wait_until(lambda: service.getState().contains(pyatspi.STATE_SENSITIVE), what=f"{name} to be enabled")
    do_action(app.find(lambda node: role(node) == "menu item" and node.name == "Copy" and has_room(node),
                       "Share Markdown's Copy"), "click")
    check(app.is_running(), "the application keeps running")
