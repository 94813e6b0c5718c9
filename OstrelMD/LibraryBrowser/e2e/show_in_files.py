"""Show in Files on a desktop with no file manager tells the person that the folder could not be
shown, in an alert over the window, whichever way it was asked for: a card's location line, the
document's context menu and File › Show in Files."""

import os

from ostrel_e2e import Journey, check, do_action, find_all, has_room, role, screenshot, wait_until

from library_support import choose_from_context_menu, document, open_from_list, start_with_folder

HEADING = "The folder could not be shown."


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"library-show-in-files-{name}.png"))


def shown_labels(app, test):
    return find_all(app.accessible(), lambda node: role(node) == "label" and test(node.name or "") and has_room(node, 1))


def told(app, journey, name):
    """Waits for the alert, checks it names the folder, and closes it with OK."""
    app.find(lambda node: role(node) == "label" and node.name == HEADING and has_room(node, 1),
             f"the alert that the folder could not be shown ({name})")
    check(shown_labels(app, lambda text: text.startswith("No file manager could show \u201c") and "Notes\u201d." in text),
          "the alert names the folder")
    shot(journey, name)
    ok = app.find(lambda node: role(node) in ("push button", "label") and node.name in ("OK", "OK OK") and has_room(node, 1),
                  "the alert's OK button")
    do_action(ok, "click")
    wait_until(lambda: not shown_labels(app, lambda text: text == HEADING), what="the alert to close")


with Journey("library-show-in-files") as journey:
    app, folder = start_with_folder(journey, "Notes", {"plan.md": "# Plan\n"})
    document(app, "plan.md")

    line = app.find(lambda node: role(node) == "push button" and (node.name or "").startswith("Show in Files, ")
                    and has_room(node), "plan.md's location line")
    do_action(line, "click")
    told(app, journey, "location-line")

    choose_from_context_menu(app, "plan.md", "Show in Files")
    told(app, journey, "context-menu")

    open_from_list(app, "plan.md")
    app.choose_menu("File", "Show in Files")
    told(app, journey, "file-menu")
    check(len(shown_labels(app, lambda text: text == HEADING)) == 0, "no alert is left over")
