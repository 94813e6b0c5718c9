"""A folder inside a watched folder that the application may not read keeps its documents listed,
raises no "No longer found" notice, and opens them on the lock page. Grant Access… there opens its
panel in the folder above the unreadable one, with no error about reading it, and keeps opening one
after presses made while one is open; once the folder is readable again, Grant Access… brings the
document back. The watched folder itself made unreadable: its documents open on the lock page too,
and everything is back once it is readable again, also when the application was started while the
folder could not be read."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "MovedAndMissing", "e2e"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "Projects", "e2e"))

from ostrel_e2e import (Journey, again_until, check, children, do_action, find_all, has_room, pointer_to, press, role,  # noqa: E402
                        screenshot, settled_extents, wait_until, xdotool)

from pane_steps import button, shown_on_page, start_with_folder  # noqa: E402
from library_support import DOUBLE_CLICK_STEADY, document, listed  # noqa: E402
from missing_support import NOT_FOUND, notices  # noqa: E402
from projects_support import choose_row_until  # noqa: E402

GRANT = "Grant Access\u2026"
LOCATE = "Locate\u2026"
READ_ERROR = "Could not read the contents of"


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"pane-folder-access-{name}.png"))


def pane_answer(app):
    """Whether the pane shows the lock page or the missing page, by the button each holds."""
    if shown_on_page(app, GRANT):
        return "lock"
    if shown_on_page(app, LOCATE):
        return "missing"
    return None


def double_click_entry(app, name):
    """A double click on the list's entry, looked up anew at each look: a folder's permissions
    changing makes the application list it again, and the list its entries anew."""
    x, y, width, height = settled_extents(lambda: document(app, name), what=f"the entry {name}", steady_for=DOUBLE_CLICK_STEADY)
    xdotool(*pointer_to(x + width // 2, y + height // 2), "sleep", "0.3",
            "click", "--repeat", "2", "--delay", "120", "1")


def open_and_answer(app, name):
    """Opens the listed document and gives what the pane answers with."""
    return again_until(lambda: double_click_entry(app, name), lambda: pane_answer(app),
                       f"the pane to answer for {name}", timeout=30)


def back_to_list(app, name):
    """Back from the document to the folder's list, until `name` is on the screen in it."""
    do_action(button(app, "Back"), "click")
    wait_until(lambda: has_room(document(app, name)), what=f"the list showing {name} again")


def no_longer_found(app, name):
    return [row for row in notices(app, name) if NOT_FOUND in row]


def grant_button(app):
    return wait_until(lambda: next(iter(find_all(app.accessible(), lambda node: role(node) == "push button"
                                                 and node.name == GRANT)), None), what="the Grant Access… button")


def panel_frame(app):
    """The folder panel's window (a dialog or a frame): the one holding its Grant Access button."""
    application = app.accessible()
    return next((window for window in (children(application) if application else [])
                 if find_all(window, lambda node: role(node) in ("push button", "label") and node.name == "Grant Access")), None)


def open_panel(app):
    do_action(grant_button(app), "click")
    app.find(lambda node: role(node) in ("push button", "label") and node.name == "Grant Access",
             "the folder panel's Grant Access button", timeout=60)


def cancel_panel(app):
    def cancel():
        panel = panel_frame(app)
        found = find_all(panel, lambda node: role(node) in ("push button", "label") and node.name == "Cancel") if panel else []
        return found[0] if found else None
    press(wait_until(cancel, what="the folder panel's Cancel button", timeout=60))
    wait_until(lambda: panel_frame(app) is None, what="the folder panel to close")


def path_shown(panel):
    """The folder names the panel's path bar shows, outermost first."""
    bars = find_all(panel, lambda node: node.name == "GtkPathBar")
    return [node.name for node in find_all(bars[0], lambda node: role(node) == "label" and has_room(node, 1))] if bars else []


def read_errors(app):
    """The toolkit's messages that it could not read a folder."""
    return [node.name for node in find_all(app.accessible(), lambda node: (node.name or "").startswith(READ_ERROR))]


def grant_access(app, name):
    """Grant Access… on the lock page, then the panel's Grant Access with the folder it opens in."""
    do_action(wait_until(lambda: next(iter(find_all(app.accessible(), lambda node: role(node) == "push button"
                                                    and node.name == GRANT)), None), what="the Grant Access… button"),
              "click")
    accept = app.find(lambda node: role(node) in ("push button", "label") and node.name == "Grant Access",
                      "the folder panel's Grant Access button", timeout=60)
    press(accept)
    app.wait_for_frame(name, timeout=60)
    wait_until(lambda: not shown_on_page(app, GRANT), what=f"the window to show {name} after the grant", timeout=60)


with Journey("pane-folder-access", file_permissions=True) as journey:
    private = os.path.join(journey.scratch, "Notes", "Private")
    os.makedirs(private, exist_ok=True)
    with open(os.path.join(private, "secret.md"), "w") as handle:
        handle.write("# Secret\n\nKept in a folder of its own.\n")
    app, notes = start_with_folder(journey, "Notes", {"plan.md": "# Plan\n\nThe first draft.\n"})
    document(app, "secret.md")
    document(app, "plan.md")

    # The subfolder made unreadable; a file added beside it says when the folder was looked at again.
    os.chmod(private, 0)
    journey.file(os.path.join("Notes", "later.md"), "# Later\n")
    document(app, "later.md", timeout=60)
    check(listed(app, "secret.md"), "a document in a folder that cannot be read stays listed")
    shot(journey, "subfolder-unreadable")

    check(open_and_answer(app, "secret.md") == "lock",
          "a document in a folder that cannot be read opens on the lock page, not as missing")
    # The lock page names its document in the window's title, as every other page of it does.
    app.wait_for_frame("secret.md", timeout=30)
    check(not no_longer_found(app, "secret.md"), "a folder that cannot be read raises no 'No longer found' notice")
    shot(journey, "subfolder-lock-page")

    # Still unreadable: the panel opens in the folder above (the locked one selected in its list),
    # and no error about reading the locked one comes over it. Pressed again while it is open (as
    # an accessibility action can), the button leaves the panel be and opens one again after it.
    open_panel(app)
    panel = wait_until(lambda: panel_frame(app), what="the folder panel's window")
    # The panel's list is no accessible tree: its path bar says which folder it shows.
    wait_until(lambda: path_shown(panel)[-1:] == ["Notes"], what="the panel to open in Notes, the folder above the locked one")
    check(not read_errors(app), f"no error about reading the locked folder: {read_errors(app)}")
    shot(journey, "subfolder-panel")
    for _ in range(2):
        do_action(grant_button(app), "click")
    cancel_panel(app)
    open_panel(app)
    wait_until(lambda: panel_frame(app), what="Grant Access… to open a panel again after presses made while one was open")
    cancel_panel(app)
    check(not read_errors(app), f"no error about reading the locked folder: {read_errors(app)}")

    # Readable again: Grant Access… with the folder brings it back, and nothing says it is gone.
    os.chmod(private, 0o755)
    grant_access(app, "secret.md")
    check(not no_longer_found(app, "secret.md"), "no 'No longer found' notice after access came back")
    shot(journey, "subfolder-granted")

    # The watched folder itself made unreadable: its documents open on the lock page.
    back_to_list(app, "plan.md")
    os.chmod(notes, 0)
    check(open_and_answer(app, "plan.md") == "lock", "a document of an unreadable watched folder opens on the lock page")
    app.wait_for_frame("plan.md", timeout=30)
    shot(journey, "folder-lock-page")
    os.chmod(notes, 0o755)
    grant_access(app, "plan.md")
    # Everything is back without a restart: a file added now is listed, and none is called gone.
    back_to_list(app, "plan.md")
    journey.file(os.path.join("Notes", "afterwards.md"), "# Afterwards\n")
    document(app, "afterwards.md", timeout=60)
    check(all(listed(app, name) for name in ("secret.md", "later.md")), "the folder's documents are listed again")
    check(not any(no_longer_found(app, name) for name in ("plan.md", "secret.md", "later.md")),
          "no document of the folder is called gone")
    shot(journey, "folder-back")

    # Started again while the watched folder cannot be read: its documents are listed as last
    # seen and open on the lock page; once it can be read, the application follows it again.
    app.stop()
    os.chmod(notes, 0)
    app = journey.start_app()
    app.wait_until_ready()
    wait_until(app.frames, what="the window")
    app.dismiss_splash()
    # The window may show again the document it showed last: the project's row shows the list.
    choose_row_until(app, "Notes", lambda: has_room(document(app, "secret.md")), "the folder's documents")
    check(all(listed(app, name) for name in ("plan.md", "later.md", "afterwards.md")),
          "the documents of a folder that cannot be read are listed as last seen")
    check(open_and_answer(app, "secret.md") == "lock", "a document of the unreadable folder opens on the lock page")
    shot(journey, "started-locked")
    os.chmod(notes, 0o755)
    grant_access(app, "secret.md")
    back_to_list(app, "plan.md")
    journey.file(os.path.join("Notes", "last.md"), "# Last\n")
    document(app, "last.md", timeout=60)
    check(not any(no_longer_found(app, name) for name in ("plan.md", "secret.md", "later.md", "afterwards.md")),
          "no document of the folder is called gone")
    shot(journey, "started-locked-back")
