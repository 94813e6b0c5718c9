"""Library files that moved or vanished while the application was closed show under Moved and
Missing; Locate… finds the one moved by copying in a folder the user picks, relinks it, and the
window shows it again. The document pane's own Locate… does the same."""

import os
import shutil

from ostrel_e2e import (Journey, again_until, check, children, click, do_action, find_all, luminance_at,
                        role, screen_pixels, screenshot, settled_extents, wait_until)

from missing_support import NOT_FOUND as MISSING, choose_from_popover, in_popover, notice


def locate_in_folder(app, name):
    """In the Locate sheet for `name`: Search a Folder…, take the folder the panel opens in (the
    missing file's own), and relink to the match the search finds."""
    sheet = app.wait_for_frame(f"Locate \u201c{name}\u201d")
    search = app.find(lambda node: role(node) == "push button" and node.name == "Search a Folder\u2026",
                      "the sheet's Search a Folder… button")
    do_action(search, "click")
    chooser = wait_until(lambda: next((node for node in children(app.accessible()) if node.name == "Choose Folder"), None),
                         what="the folder panel")
    choose = wait_until(lambda: next(iter(find_all(chooser, lambda node: role(node) == "push button"
                                                   and (node.name or "").startswith("Choose"))), None),
                        what="the panel's Choose button")
    do_action(choose, "click")
    def match(node):
        return role(node) == "push button" and f"Archive/{name}, Same content" in (node.name or "")
    app.find(match, f"the match in Archive for {name}")
    screenshot(os.path.join(app.journey.artifacts, f"moved-and-missing-locate-{name}.png"))
    app.act(match, f"the match in Archive for {name}")


def pane_locate_button(app):
    buttons = find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == "Locate\u2026"
                       and not in_popover(node))
    return buttons[0] if buttons else None


def pane_shows_missing(app):
    """Whether the pane shows its missing-file page. The toolkit reports the pages of a stack as
    shown whichever is on screen, so the screen itself is read: the page's Locate… button is a
    grey button where a shown document is white paper."""
    button = pane_locate_button(app)
    if button is None:
        return False
    x, y, width, height = settled_extents(button)
    return luminance_at(screen_pixels(), x + width // 2, y + height // 2) < 240


with Journey("moved-and-missing") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    notes = os.path.join(journey.scratch, "Notes")
    archive = os.path.join(notes, "Archive")
    os.makedirs(archive, exist_ok=True)
    files = {name: journey.file(os.path.join("Notes", name), f"# {name}\n\nThe text of {name}.\n")
             for name in ("moved.md", "gone.md", "draft.md", "kept.md")}
    for path in files.values():
        check(journey.run_program(path) == 0, f"{os.path.basename(path)} was handed to the window")
        window = app.wait_for_frame(os.path.basename(path))
    app.choose_menu("File", "Quit", frame=window)
    app.process.wait(timeout=30)

    # While it is closed: one file is moved with mv, two are moved by copying (as across disks),
    # and one is deleted.
    os.rename(files["moved.md"], os.path.join(archive, "moved.md"))
    for name in ("kept.md", "draft.md"):
        shutil.copyfile(files[name], os.path.join(archive, name))
        os.remove(files[name])
    os.remove(files["gone.md"])

    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("kept.md")
    for name in ("kept.md", "draft.md", "gone.md"):
        app.find(lambda node: (node.name or "").startswith(f"{name}. {MISSING}."), f"{name} under Moved and Missing")
    moved = app.find(lambda node: (node.name or "").startswith("moved.md. Moved to "), "moved.md under Moved and Missing")
    check(moved.name.startswith(f"moved.md. Moved to {archive}/moved.md."), f"the moved file's new place is shown: {moved.name}")
    app.find(lambda node: role(node) == "label" and node.name == "Moved and Missing", "the section's heading")
    wait_until(lambda: pane_shows_missing(app), what="the window to say kept.md is missing")

    screenshot(os.path.join(journey.artifacts, "moved-and-missing-section.png"))

    # The sidebar's Locate… for the document the window shows.
    choose_from_popover(app, "Actions for kept.md", "Locate\u2026")
    locate_in_folder(app, "kept.md")
    wait_until(lambda: notice(app, "kept.md") is None, what="kept.md to leave Moved and Missing")
    wait_until(lambda: not pane_shows_missing(app), what="the window to show kept.md again")
    check(notice(app, "gone.md") is not None, "the deleted file is still missing")

    # The pane's own Locate… for another document.
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents", "the Recents tab")
    do_action(tab, "click")
    def click_draft():
        row = app.find(lambda node: role(node) == "list item" and (node.name or "").startswith("draft.md"),
                       "draft.md in Recents")
        x, y, width, height = settled_extents(row)
        click(x + width // 2, y + height // 2)
    # A click that arrives while the list is still being filled anew is lost.
    again_until(click_draft, lambda: "draft.md" in app.frame_titles(), "a window titled 'draft.md'", timeout=8)
    wait_until(lambda: pane_shows_missing(app), what="the window to say draft.md is missing")
    do_action(pane_locate_button(app), "click")
    locate_in_folder(app, "draft.md")
    wait_until(lambda: not pane_shows_missing(app), what="the window to show draft.md again")
    wait_until(lambda: notice(app, "draft.md") is None, what="draft.md to leave Moved and Missing")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-relinked.png"))
