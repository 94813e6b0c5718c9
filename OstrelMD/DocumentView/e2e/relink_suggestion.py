"""A library file moved by copying while the application was closed is found again by the
background search; the pane's Relink for the found file shows the document again, takes it out of
Moved and Missing, and the window's file commands act on the file where it is now."""

import os
import shutil
import sys

from ostrel_e2e import Journey, again_until, check, do_action, file_text, find_all, luminance_at, role, screen_pixels, screenshot, settled_extents, wait_until

from pane_steps import open_from_list, start_with_folder

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "MovedAndMissing", "e2e"))
from missing_support import in_popover, notice  # noqa: E402


# How long one look at the pane waits for its Locate… button to stay in place.
LOOK_STEADY = 3


def pane_button(app, name):
    buttons = find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == name
                       and not in_popover(node))
    return buttons[0] if buttons else None


def pane_shows_missing(app):
    """Whether the pane's missing-file page is on screen. The toolkit reports every page of the
    pane's stack as shown, so the screen is read: the page's Locate… button is grey where a shown
    document is white paper."""
    if pane_button(app, "Locate\u2026") is None:
        return False
    # Looked up at each look: the page goes as the document comes back. A button that does not
    # stay in place soon gives no answer either way, and the wait this serves looks again.
    x, y, width, height = settled_extents(lambda: pane_button(app, "Locate\u2026"), timeout=LOOK_STEADY,
                                          what="the Locate\u2026 button")
    return luminance_at(screen_pixels(), x + width // 2, y + height // 2) < 240


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"pane-relink-{name}.png"))


with Journey("pane-relink-suggestion") as journey:
    app, notes = start_with_folder(journey, "Notes", {
        "letter.md": "# Letter\n\nDear reader.\n",
        "other.md": "# Other\n",
    })
    window = open_from_list(app, "letter.md")
    app.choose_menu("File", "Quit", frame=window)
    app.process.wait(timeout=30)

    # While it is closed the letter goes into Archive by copying, as across disks.
    archive = os.path.join(notes, "Archive")
    os.makedirs(archive, exist_ok=True)
    shutil.copyfile(os.path.join(notes, "letter.md"), os.path.join(archive, "letter.md"))
    os.remove(os.path.join(notes, "letter.md"))

    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("letter.md")
    app.dismiss_splash()
    wait_until(lambda: pane_shows_missing(app), what="the window to say letter.md is missing", timeout=60)
    def found():
        return find_all(app.accessible(), lambda node: role(node) == "label" and (node.name or "").startswith(
            "Found letter.md in ") and node.name.endswith("/Archive."))
    # The search runs in the background: what it finds shows on the missing page as it comes,
    # without leaving the page or reading the document again.
    wait_until(found, timeout=90, what="the file the search found, on the page already shown")
    check("letter.md" in app.frame_titles() and pane_shows_missing(app), "the window still shows letter.md's missing page")
    wait_until(lambda: notice(app, "letter.md"), what="letter.md under Moved and Missing")
    shot(journey, "found")

    do_action(wait_until(lambda: pane_button(app, "Relink"), what="the pane's Relink button"), "click")
    wait_until(lambda: not pane_shows_missing(app), what="the window to show letter.md again", timeout=60)
    # The relink is the model's: the document leaves Moved and Missing with it, not at a later pass.
    wait_until(lambda: notice(app, "letter.md") is None, what="letter.md to leave Moved and Missing", timeout=30)
    shot(journey, "relinked")

    # Commands on the shown document act on the file where it is now: Duplicate copies the
    # letter in Archive, not the place it left.
    app.choose_menu("File", "Duplicate", frame=app.frame("letter.md"))
    copy = os.path.join(archive, "letter copy.md")
    wait_until(lambda: file_text(copy) == "# Letter\n\nDear reader.\n", what="the duplicate beside the relinked file",
               timeout=30)
