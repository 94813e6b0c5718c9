"""Library files that moved or vanished while the application was closed show under Moved and
Missing; Locate… finds the one moved by copying in a folder the user picks, relinks it, and the
window shows it again. The document pane's own Locate… does the same. The pane offers to choose a
missing file in its folder, or says that the folder is gone too; the library's cards mark missing
documents and relink them from their last folder; Recents says which files changed. A file the
background search finds while the pane says it is missing is offered there at once. A file that is
already another document's is neither offered nor taken: choosing it says whose it is."""

import os
import pwd
import shutil

import pyatspi

from ostrel_e2e import (Journey, again_until, check, check_no_toolkit_names, children, click, do_action, find_all,
                        has_room, is_chosen, key, luminance_at, pointer_to, role, screen_pixels, screenshot,
                        settled_extents, type_path_into_panel, wait_until, xdotool)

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


def shortened(folder):
    """A folder as the application writes it: the home folder as "~"."""
    home = pwd.getpwuid(os.getuid()).pw_dir
    if folder == home:
        return "~"
    return "~" + folder[len(home):] if folder.startswith(home + "/") else folder


def centre(node):
    x, y, width, height = settled_extents(node)
    return x + width // 2, y + height // 2


def within_table(node):
    """Whether the node is in the document list's table."""
    for _ in range(40):
        try:
            node = node.parent
        except Exception:
            return False
        if node is None:
            return False
        if role(node) in ("table", "tree table") and node.name == "Documents":
            return True
    return False


def preview_ink(app, name):
    """How many sampled pixels of the picture beside `name` in the table with previews are not
    page-white: the picture is left out of the accessibility tree, so it is read off the screen."""
    labels = find_all(app.accessible(), lambda node: node.name == name and role(node) == "label" and has_room(node)
                      and within_table(node))
    if not labels:
        return 0
    x, y, width, height = settled_extents(labels[0])
    pixels = screen_pixels()
    middle = y + height // 2
    # The picture, 36 wide, stands 10 before the name, centred on it.
    return sum(1 for row in range(middle - 20, middle + 20, 2) for column in range(x - 44, x - 12, 2)
               if luminance_at(pixels, column, row) < 235)


def location_line(app, name, label):
    """The table's location line named `label` in the row of `name`: of the lines of that name, the
    one fewest levels below a node that holds the document's name; none until it can be pressed."""
    nearest = None
    for line in find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == label
                         and has_room(node) and within_table(node)):
        node = line
        for climb in range(1, 6):
            node = node.parent
            if node is None:
                break
            if find_all(node, lambda inner: inner.name == name and role(inner) == "label"):
                if nearest is None or climb < nearest[0]:
                    nearest = (climb, line)
                break
    if nearest is None or not nearest[1].getState().contains(pyatspi.STATE_SENSITIVE):
        return None
    return nearest[1]


def shown(app, what, predicate):
    return app.find(lambda node: predicate(node) and has_room(node), what)


def panels(app, title):
    """The application's top-level windows titled `title` (the file panel is one)."""
    return [node for node in children(app.accessible()) if node.name == title]


def close_panel(app, title):
    """The file panel titled `title` is open (it starts in the file's last folder); Escape closes it."""
    wait_until(lambda: panels(app, title), what=f"the file panel '{title}'")
    screenshot(os.path.join(app.journey.artifacts, "moved-and-missing-panel.png"))
    key("Escape")
    wait_until(lambda: not panels(app, title), what=f"the file panel '{title}' to close")


def relink_in_panel(app, path, shot, title="Choose the file to relink it."):
    """In a relink panel (the pane's, unless `title` names another): the path of the file is typed
    into the panel's location field and Relink pressed (again while the panel still stands: its
    button is greyed a moment while the panel looks the typed path up)."""
    panel = wait_until(lambda: next(iter(panels(app, title)), None), what=f"the file panel '{title}'")
    relink = wait_until(lambda: next(iter(find_all(panel, lambda node: role(node) == "push button"
                                                   and node.name == "Relink")), None),
                        what="the panel's Relink button")

    def choose():
        type_path_into_panel(panel, path)
        screenshot(shot)
        do_action(relink, "click")
    again_until(choose, lambda: not panels(app, title), f"the file panel '{title}' to close", timeout=15)


def in_trash_shown(app):
    """Whether the banner says the file is in the Trash, by its words: the missing page shown
    before keeps a Remove from Library button that the toolkit reports as on screen."""
    return bool(find_all(app.accessible(), lambda node: node.name == "This file is in the Trash."
                         and has_room(node)))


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
    trip = os.path.join(journey.scratch, "Trip")
    os.makedirs(trip, exist_ok=True)
    # gone.md holds what kept.md holds: a search for gone.md finds kept.md's file by its content.
    files = {name: journey.file(os.path.join("Notes", name), f"# {text}\n\nThe text of {text}.\n")
             for name, text in (("edited.md", "edited.md"), ("moved.md", "moved.md"), ("gone.md", "kept.md"),
                                ("draft.md", "draft.md"), ("lost.md", "lost.md"), ("kept.md", "kept.md"))}
    plan = journey.file(os.path.join("Trip", "plan.md"), "# Plan\n")
    for path in [plan, *files.values()]:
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
    for name in ("gone.md", "lost.md"):
        os.remove(files[name])
    shutil.rmtree(trip)
    with open(files["edited.md"], "a") as handle:
        handle.write("\nA line written while the application was closed.\n")

    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("kept.md")
    for name in ("kept.md", "draft.md", "gone.md"):
        app.find(lambda node: (node.name or "").startswith(f"{name}. {MISSING}."), f"{name} under Moved and Missing")
    moved = app.find(lambda node: (node.name or "").startswith("moved.md. Moved to "), "moved.md under Moved and Missing")
    check(moved.name.startswith(f"moved.md. Moved to {archive}/moved.md."), f"the moved file's new place is shown: {moved.name}")
    app.find(lambda node: role(node) == "label" and node.name == "Moved and Missing", "the section's heading")
    # A screen reader reads the section's list by the section's name and each row by its notice.
    section = app.find(lambda node: role(node) == "list" and node.name == "Moved and Missing", "the section's list")
    rows = [row for row in children(section) if role(row) == "list item"]
    check(rows and all((row.name or "").startswith(tuple(f"{name}. " for name in files) + ("plan.md. ",)) for row in rows),
          f"each of the section's rows is read by its notice: {[row.name for row in rows]}")
    check_no_toolkit_names(app.accessible(), "the window with Moved and Missing listing notices")
    wait_until(lambda: pane_shows_missing(app), what="the window to say kept.md is missing")
    # Its folder is still there: the pane offers to choose the file in it.
    choose = shown(app, "the pane's Choose from “Notes”…", lambda node: role(node) == "push button"
                   and node.name == "Choose from \u201cNotes\u201d\u2026")

    screenshot(os.path.join(journey.artifacts, "moved-and-missing-section.png"))
    do_action(choose, "click")
    close_panel(app, "Choose the file to relink it.")

    # Home: the missing documents' cards carry the mark, and their location lines relink from the
    # folder the file was last in, or say that the folder is gone too.
    home = shown(app, "the sidebar's Home", lambda node: node.name == "Home" and role(node) in ("list item", "label"))
    relink = f"Relink from {shortened(notes)}"
    again_until(lambda: click(*centre(home)),
                lambda: find_all(app.accessible(), lambda node: node.name == relink and has_room(node)),
                "the missing cards' location lines in Home", timeout=15)
    shown(app, "a card's Missing mark", lambda node: node.name == "Missing" and role(node) in ("image", "icon"))
    shown(app, "plan.md's location line", lambda node: node.name == f"Folder gone, locate the file, {shortened(trip)}")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-cards.png"))
    # The table marks them too, beside their names.
    view_list = shown(app, "the view picker's List button", lambda node: node.name == "List"
                      and role(node) in ("toggle button", "push button"))
    again_until(lambda: click(*centre(view_list)), lambda: is_chosen(view_list), "the List view to be chosen", timeout=8)
    shown(app, "a row's Missing mark", lambda node: node.name == "Missing" and role(node) in ("image", "icon")
          and within_table(node))
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-table.png"))
    # With previews, a missing document's row shows the faded warning its card shows, not a blank.
    view_previews = shown(app, "the view picker's List with Previews button", lambda node: node.name == "List with Previews"
                          and role(node) in ("toggle button", "push button"))
    again_until(lambda: click(*centre(view_previews)), lambda: is_chosen(view_previews),
                "the List with Previews view to be chosen", timeout=8)
    wait_until(lambda: preview_ink(app, "gone.md") > 20, timeout=15,
               what="gone.md's preview to show the missing document's symbol")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-table-previews.png"))
    again_until(lambda: click(*centre(view_list)), lambda: is_chosen(view_list), "the List view to be chosen again", timeout=8)
    # lost.md's location line relinks it from its last folder: the panel opens there, the file
    # chosen is where lost.md is now, and the line shows its new folder.
    do_action(wait_until(lambda: location_line(app, "lost.md", relink), what="lost.md's location line"), "click")
    found_again = journey.file(os.path.join("Notes", "Archive", "found-again.md"), "# Found again\n")
    relink_in_panel(app, found_again, os.path.join(journey.artifacts, "moved-and-missing-relink-from-line.png"),
                    title="Relink")
    wait_until(lambda: notice(app, "lost.md") is None, what="lost.md to leave Moved and Missing")
    moved_line = f"Show in Files, {shortened(archive)}"
    wait_until(lambda: location_line(app, "found-again.md", moved_line) or location_line(app, "lost.md", moved_line),
               what="the relinked document's location line to show its new folder")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-table-relinked.png"))
    back = shown(app, "the window's Back button", lambda node: node.name == "Back" and role(node) == "push button")
    again_until(lambda: click(*centre(back)), lambda: "kept.md" in app.frame_titles() and pane_shows_missing(app),
                "the window to show kept.md missing again", timeout=10)

    # The sidebar's Locate… for the document the window shows.
    choose_from_popover(app, "Actions for kept.md", "Locate\u2026")
    locate_in_folder(app, "kept.md")
    wait_until(lambda: notice(app, "kept.md") is None, what="kept.md to leave Moved and Missing")
    wait_until(lambda: not pane_shows_missing(app), what="the window to show kept.md again")
    check(notice(app, "gone.md") is not None, "the deleted file is still missing")

    # The pane's own Locate… for another document.
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents", "the Recents tab")
    do_action(tab, "click")
    app.find(lambda node: role(node) == "list item" and node.name == "edited.md, Changed since you last read it",
             "Recents saying edited.md changed")
    def click_draft():
        row = app.find(lambda node: role(node) == "list item" and (node.name or "").startswith("draft.md")
                       and "heading" not in node.name, "draft.md in Recents")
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

    # plan.md's folder went with it: the pane says so.
    def click_plan():
        row = app.find(lambda node: role(node) == "list item" and (node.name or "").startswith("plan.md"),
                       "plan.md in Recents")
        click(*centre(row))
    again_until(click_plan, lambda: "plan.md" in app.frame_titles(), "a window titled 'plan.md'", timeout=8)
    shown(app, "the pane saying plan.md's folder is gone", lambda node: role(node) == "label"
          and node.name == f"Its folder, {shortened(trip)}, is gone too.")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-folder-gone.png"))

    # A watched folder holds a copy of draft.md; once draft.md goes missing while the window shows
    # it, the background search finds the copy and the pane offers it without being left.
    shelf = os.path.join(journey.scratch, "Shelf")
    os.makedirs(shelf, exist_ok=True)
    shutil.copyfile(os.path.join(archive, "draft.md"), os.path.join(shelf, "draft.md"))
    check(journey.run_program(shelf) == 0, "the folder was handed to the window")
    add = app.find(lambda node: role(node) == "push button" and node.description == "addFolder.add",
                   "the Add Folder sheet's Add button")
    do_action(add, "click")
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.description == "addFolder.add" and has_room(node)),
               what="the Add Folder sheet to close")
    tab = app.find(lambda node: role(node) in ("push button", "toggle button") and node.name == "Recents", "the Recents tab")
    do_action(tab, "click")
    again_until(click_draft, lambda: "draft.md" in app.frame_titles() and not pane_shows_missing(app),
                "the window to show draft.md", timeout=8)
    os.remove(os.path.join(archive, "draft.md"))
    # The page is read, not the screen: it changes as the find arrives.
    found = f"Found draft.md in {shortened(shelf)}."
    shown(app, "the search's find in the pane", lambda node: role(node) == "label" and node.name == found)
    check("draft.md" in app.frame_titles(), "the window still shows draft.md")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-found.png"))

    # gone.md's folder is still there: Choose from “Notes”… opens a file panel in it, and the file
    # chosen there is where gone.md is now.
    again = journey.file(os.path.join("Notes", "Archive", "written-again.md"), "# Written again\n")
    def click_gone():
        row = app.find(lambda node: role(node) == "list item" and (node.name or "").startswith("gone.md"),
                       "gone.md in Recents")
        click(*centre(row))
    again_until(click_gone, lambda: "gone.md" in app.frame_titles(), "a window titled 'gone.md'", timeout=8)
    wait_until(lambda: pane_shows_missing(app), what="the window to say gone.md is missing")
    # The copy of its text in Archive is kept.md's file now: the Locate sheet's search of the
    # library's folders does not offer it.
    do_action(pane_locate_button(app), "click")
    app.wait_for_frame("Locate \u201cgone.md\u201d")
    shown(app, "the Locate sheet saying nothing was found", lambda node: role(node) == "label"
          and node.name == "No match in the folders searched.")
    check(not find_all(app.accessible(), lambda node: role(node) == "push button" and "kept.md" in (node.name or "")
                       and "Same content" in node.name), "kept.md's file is not offered for gone.md")
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-not-offered.png"))
    do_action(shown(app, "the Locate sheet's Done", lambda node: role(node) == "push button" and node.name == "Done"),
              "click")
    wait_until(lambda: "Locate \u201cgone.md\u201d" not in app.frame_titles(), what="the Locate sheet to close")
    choose = shown(app, "the pane's Choose from “Notes”… for gone.md", lambda node: role(node) == "push button"
                   and node.name == "Choose from \u201cNotes\u201d\u2026")
    # The file kept.md has now is not gone.md's to take: two documents would become one. The relink
    # is refused with a message naming kept.md, and gone.md stays missing.
    do_action(choose, "click")
    relink_in_panel(app, os.path.join(archive, "kept.md"), os.path.join(journey.artifacts, "moved-and-missing-taken.png"))
    def refusal(node):
        return (role(node) == "label" and (node.name or "").startswith("\u201cgone.md\u201d was not relinked")
                and "\u201ckept.md\u201d" in node.name and has_room(node))
    shown(app, "the message that kept.md's file is not gone.md's", refusal)
    screenshot(os.path.join(journey.artifacts, "moved-and-missing-refused.png"))
    do_action(shown(app, "the message's OK", lambda node: role(node) == "push button" and node.name == "OK"), "click")
    wait_until(lambda: not find_all(app.accessible(), refusal), what="the message to close")
    wait_until(lambda: pane_shows_missing(app), what="the window to say gone.md is still missing")
    check("gone.md" in app.frame_titles(), "the window still shows gone.md")
    kept_row = app.find(lambda node: role(node) == "list item" and (node.name or "").startswith("kept.md"),
                        "kept.md in Recents")
    lines = [node.name or "" for node in find_all(kept_row, lambda node: role(node) == "label")]
    check(any(line.endswith("Archive/kept.md") for line in lines) and not any("No longer at" in line for line in lines),
          f"kept.md keeps its file: {lines}")
    do_action(choose, "click")
    relink_in_panel(app, again, os.path.join(journey.artifacts, "moved-and-missing-relink-from-folder.png"))
    wait_until(lambda: not pane_shows_missing(app), what="the window to show gone.md's new file")
    wait_until(lambda: notice(app, "gone.md") is None, what="gone.md to leave Moved and Missing")

    # Put in the Trash, the document's banner says so; its Relink… points it at a file outside.
    # A look at the windows made while the tree changes may find none: looked at again.
    title = wait_until(lambda: next(iter(app.frame_titles()), None), what="the document's window")
    app.choose_menu("File", "Move to Trash", frame=app.wait_for_frame(title))
    wait_until(lambda: in_trash_shown(app), timeout=60, what="the window to say the file is in the Trash")
    relink = shown(app, "the banner's Relink…", lambda node: role(node) in ("push button", "button")
                   and node.name == "Relink\u2026")
    do_action(relink, "click")
    kept = os.path.join(journey.scratch, "Out", "kept-out.md")
    os.makedirs(os.path.dirname(kept), exist_ok=True)
    with open(kept, "w") as handle:
        handle.write("# Kept out\n")
    relink_in_panel(app, kept, os.path.join(journey.artifacts, "moved-and-missing-relink-from-trash.png"))
    app.wait_for_frame("kept-out.md", timeout=60)
    check(not pane_shows_missing(app), "the window shows the relinked file")
    # The file is out of the Trash now, and the banner goes with it, not once the document is reopened.
    wait_until(lambda: not in_trash_shown(app), timeout=10, what="the Trash banner to go after the relink")
