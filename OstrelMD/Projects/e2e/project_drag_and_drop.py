"""A new project takes two documents dragged onto it from a file window; Edit > Move Up in Project
and Alt+Down reorder them; a document added with the toolbar's Add to Project moves up by Alt+Up at
once, its row staying chosen from one move to the next; File > Add to Project gives it a place in
another project, which shows chosen and is what Alt+Up moves; a project made with File > New
Project… is listed; a new group is dragged from one project onto another, and Edit > Undo puts it
back; a document in two projects moves by Alt+Up in the project whose row was chosen, not in the
other; its chosen place taken out of the project from the row's menu, its first remaining place
shows chosen and moves, and with no place left the move commands are off.

The drags are real pointer drags through the X server (XTest), between two programs for the files
and inside the application for the group. The private desktop has no file manager, so a small
window (file_source.py) offers the files as one does."""

import os

import pyatspi
from ostrel_e2e import (READER, Journey, again_until, check, click, do_action, extents, find_all, has_room, key, role,
                        screenshot, settled_extents, wait_until)

from projects_support import (FileSource, choose_from_menu_of, choose_from_row_menu, choose_row_until, drag, new_project,
                              row_top, shown_menu_item, sidebar_row, sidebar_rows)
from library_support import centre, centre_click, listed, open_from_list, press, set_text, start_with_folder


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"projects-drag-and-drop-{name}.png"))


def project_of(app, row, projects):
    """The project whose row is the nearest above `row` in the sidebar: the one it is listed in."""
    top = row_top(app, row)
    above = [(row_top(app, project), project) for project in projects if row_top(app, project) < top]
    return max(above)[1] if above else None


def row_in(app, name, project, projects, chosen=False):
    """The row `name` listed in `project`: below its row and above the next project's; with
    `chosen`, only one that shows itself chosen."""
    top = row_top(app, project)
    below = [row_top(app, other) for other in projects if row_top(app, other) > top]
    limit = min(below) if below else float("inf")
    rows = sorted((row for row in sidebar_rows(app, name) if top < extents(row)[1] < limit
                   and (not chosen or is_selected(row))),
                  key=lambda row: extents(row)[1])
    return rows[0] if rows else None


def chosen_top(app, name, project, projects):
    """Where the chosen row `name` of `project` is, or None while no such row shows chosen."""
    row = row_in(app, name, project, projects, chosen=True)
    return extents(row)[1] if row else None


def folder_top(app):
    """The watched folder "Notes", listed below its project of the same name."""
    rows = sorted(extents(row)[1] for row in sidebar_rows(app, "Notes"))
    return rows[1] if len(rows) > 1 else None


def keyboard_in_tree(app):
    """Whether a row of the Projects list has the keyboard."""
    lists = find_all(app.accessible(), lambda node: node.name == "Projects" and role(node) in (
        "list", "list box", "tree", "tree table", "table"))
    return any(find_all(each, lambda node: node.getState().contains(pyatspi.STATE_FOCUSED)) for each in lists)


def move_up_item(app):
    """Opens the Edit menu and gives its Move Up in Project item."""
    menu_title = app.find(lambda node: role(node) == "menu item" and node.name == "Edit", "the Edit menu")
    x, y, width, height = settled_extents(menu_title)
    click(x + width // 2, y + height // 2)
    return app.find(lambda node: role(node) == "menu item" and node.name == "Move Up in Project" and has_room(node),
                    "the Edit menu's Move Up in Project")


def shown_item(app, name):
    try:
        return shown_menu_item(app, name, timeout=1)
    except Exception:
        return None


def is_selected(row):
    """Whether the row, or the list item holding it, shows itself as chosen."""
    node = row
    for _ in range(4):
        if node is None:
            return False
        try:
            if node.getState().contains(pyatspi.STATE_SELECTED):
                return True
            node = node.parent
        except Exception:
            return False
    return False


def top_in(app, name, project, projects):
    row = wait_until(lambda: row_in(app, name, project, projects), what=f"the row '{name}' in {project}")
    return extents(row)[1]


with Journey("projects-drag-and-drop") as journey:
    app, folder = start_with_folder(journey, "Notes", {"gamma.md": "# Gamma\n"})
    sidebar_row(app, "Notes")
    loose = os.path.join(journey.scratch, "Loose")
    os.makedirs(loose, exist_ok=True)
    paths = [journey.file(os.path.join("Loose", name), f"# {name}\n") for name in ("alpha.md", "beta.md")]

    new_project(app, "Essays")
    files = FileSource(journey, "Loose files", paths)
    try:
        for name in ("alpha.md", "beta.md"):
            drag(files.point(name), sidebar_row(app, "Essays"))
            # The project opens onto its top level, which now lists the file.
            sidebar_row(app, name)
        shot(journey, "files-dropped")
    finally:
        files.stop()

    choose_row_until(app, "Essays", lambda: listed(app, "alpha.md") and listed(app, "beta.md")
                     and not listed(app, "gamma.md"), "the project to list the two dropped documents")

    # The chosen document's place in the project moves up from the Edit menu, down by its keys.
    check(row_top(app, "alpha.md") < row_top(app, "beta.md"), "alpha.md is listed first")
    choose_row_until(app, "beta.md", lambda: app.frame("beta.md") is not None, "beta.md to be chosen")
    app.choose_menu("Edit", "Move Up in Project")
    wait_until(lambda: row_top(app, "beta.md") < row_top(app, "alpha.md"), what="beta.md to move above alpha.md")
    key("alt+Down")
    wait_until(lambda: row_top(app, "alpha.md") < row_top(app, "beta.md"), what="Alt+Down to move beta.md back down")

    # With the keyboard in the reader the two commands are off: Alt+Up moves nothing there.
    reader = app.find(lambda node: node.name == READER and has_room(node, 100), "the reader")
    x, y, width, height = settled_extents(reader)
    click(x + width // 2, y + min(height // 2, 200))
    wait_until(lambda: reader.getState().contains(pyatspi.STATE_FOCUSED), what="the reader to take the click")
    key("alt+Up")
    move_up = move_up_item(app)
    wait_until(lambda: not move_up.getState().contains(pyatspi.STATE_SENSITIVE),
               what="Move Up in Project to be off while the reader has the keyboard")
    shot(journey, "move-off-in-reader")
    key("Escape")
    check(row_top(app, "alpha.md") < row_top(app, "beta.md"), "Alt+Up in the reader left beta.md where it was")

    # A document just added with the toolbar's Add to Project moves at once: its row chosen, Alt+Up
    # moves it, not the row chosen before it.
    projects = ("Essays", "Notes")
    choose_row_until(app, "Notes", lambda: listed(app, "gamma.md"), "the folder's project to list gamma.md")
    open_from_list(app, "gamma.md")
    add = app.find(lambda node: role(node) == "push button" and node.name == "Add to Project" and has_room(node, 30),
                   "the toolbar's Add to Project button")
    again_until(lambda: centre_click(add), lambda: shown_item(app, "Essays"),
                "the toolbar's Add to Project menu")
    do_action(shown_menu_item(app, "Essays"), "click")
    top_in(app, "gamma.md", "Essays", projects)
    check(top_in(app, "beta.md", "Essays", projects) < top_in(app, "gamma.md", "Essays", projects),
          "gamma.md is listed last in Essays")
    again_until(lambda: click(*centre(row_in(app, "gamma.md", "Essays", projects))),
                lambda: is_selected(row_in(app, "gamma.md", "Essays", projects)) and keyboard_in_tree(app),
                "gamma.md's row in Essays to be chosen, with the keyboard")
    shot(journey, "added-from-toolbar")
    key("alt+Up")
    wait_until(lambda: top_in(app, "gamma.md", "Essays", projects) < top_in(app, "beta.md", "Essays", projects),
               what="Alt+Up to move the document just added above beta.md")
    check(top_in(app, "alpha.md", "Essays", projects) < top_in(app, "gamma.md", "Essays", projects),
          "alpha.md stays first: the row chosen before did not move")
    # The tree made anew after the move shows the same row chosen, and the next Alt+Up moves it on.
    wait_until(lambda: row_in(app, "gamma.md", "Essays", projects, chosen=True),
               what="gamma.md's row to stay chosen after the move")
    shot(journey, "added-and-moved")
    key("alt+Up")
    wait_until(lambda: top_in(app, "gamma.md", "Essays", projects) < top_in(app, "alpha.md", "Essays", projects)
               and row_in(app, "gamma.md", "Essays", projects, chosen=True),
               what="a second Alt+Up to move gamma.md, still chosen, to the top of Essays")
    key("alt+Down")
    wait_until(lambda: top_in(app, "alpha.md", "Essays", projects) < top_in(app, "gamma.md", "Essays", projects)
               < top_in(app, "beta.md", "Essays", projects),
               what="Alt+Down to put gamma.md back between alpha.md and beta.md")
    essays = lambda: [top_in(app, name, "Essays", projects) for name in ("alpha.md", "gamma.md", "beta.md")]

    # File > Add to Project gives the document a second place, in Notes after its folder: that
    # place shows chosen, the keyboard stays in the tree, and Alt+Up moves the new place, not the
    # one in Essays chosen before.
    app.choose_menu("File", "Add to Project", "Notes", frame=app.wait_for_frame("gamma.md"))
    wait_until(lambda: chosen_top(app, "gamma.md", "Notes", projects),
               what="gamma.md's new place in Notes to show chosen")
    check(chosen_top(app, "gamma.md", "Notes", projects) > folder_top(app), "the new place follows the folder")
    wait_until(lambda: keyboard_in_tree(app), what="the keyboard to stay in the project tree after the menu command")
    shot(journey, "added-from-file-menu")
    key("alt+Up")
    wait_until(lambda: (chosen_top(app, "gamma.md", "Notes", projects) or float("inf")) < folder_top(app),
               what="Alt+Up after the menu command to move the new place, still chosen, above the folder")
    check(essays() == sorted(essays()), "gamma.md keeps its place in Essays")
    key("alt+Down")
    wait_until(lambda: (chosen_top(app, "gamma.md", "Notes", projects) or 0) > folder_top(app),
               what="Alt+Down to put the new place back after the folder")

    # File > New Project… asks for the name as the sidebar's add menu does.
    app.choose_menu("File", "New Project\u2026")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name", "the new project's name field")
    set_text(field, "Poems")
    press(app, "Create", "the new project prompt's Create button")
    sidebar_row(app, "Poems")

    # New Group from the other project's menu; its name is asked for at once.
    choose_from_row_menu(app, "Notes", "New Group")
    field = app.find(lambda node: role(node) == "text" and node.name == "Name", "the rename prompt's name field")
    set_text(field, "Drafts")
    press(app, "Rename", "the rename prompt's Rename button")
    sidebar_row(app, "Drafts")
    check(project_of(app, "Drafts", ("Essays", "Notes")) == "Notes", "the new group is in Notes")

    drag(sidebar_row(app, "Drafts"), sidebar_row(app, "Essays"))
    wait_until(lambda: project_of(app, "Drafts", ("Essays", "Notes")) == "Essays",
               what="the group to be listed in Essays")
    shot(journey, "group-moved")

    app.choose_menu("Edit", "Undo Move")
    wait_until(lambda: project_of(app, "Drafts", ("Essays", "Notes")) == "Notes",
               what="the group to be back in Notes")
    shot(journey, "undone")

    # One document in two projects: its row chosen in the second, Alt+Up moves it there and leaves
    # its place in the first as it was.
    projects = ("Essays", "Notes", "Poems")
    files = FileSource(journey, "More files", [paths[1], os.path.join(folder, "gamma.md")])
    try:
        for name in ("beta.md", "gamma.md"):
            drag(files.point(name), sidebar_row(app, "Poems"))
            wait_until(lambda: row_in(app, name, "Poems", projects), what=f"{name} listed in Poems")
    finally:
        files.stop()
    check(essays() == sorted(essays()), "Essays lists alpha.md, gamma.md, beta.md")
    check(top_in(app, "beta.md", "Poems", projects) < top_in(app, "gamma.md", "Poems", projects),
          "Poems lists beta.md, then gamma.md")
    # A row clicked stays chosen once its document shows, though the tree is made anew then.
    for name in ("beta.md", "gamma.md"):
        again_until(lambda: click(*centre(row_in(app, name, "Poems", projects))),
                    lambda: is_selected(row_in(app, name, "Poems", projects)) and app.frame(name),
                    f"{name}'s row in Poems to be chosen and its document shown", attempts=1, timeout=30)
    shot(journey, "in-two-projects")
    key("alt+Up")
    wait_until(lambda: top_in(app, "gamma.md", "Poems", projects) < top_in(app, "beta.md", "Poems", projects),
               what="Alt+Up to move gamma.md above beta.md in Poems")
    check(essays() == sorted(essays()), "gamma.md keeps its place in Essays")
    check(app.frame("gamma.md") is not None, "gamma.md is still shown")
    shot(journey, "moved-in-second-project")

    # Its chosen place taken out of Poems from the row's menu, the document's first remaining place,
    # in Notes, shows chosen and Alt+Up moves it; out of Notes too, its place in Essays shows
    # chosen; with the last place gone no row is chosen and Move Up in Project is off.
    choose_from_menu_of(app, lambda: row_in(app, "gamma.md", "Poems", projects), ("Remove from Project",))
    wait_until(lambda: row_in(app, "gamma.md", "Poems", projects) is None, what="gamma.md to leave Poems")
    wait_until(lambda: chosen_top(app, "gamma.md", "Notes", projects),
               what="gamma.md's place in Notes to show chosen")
    wait_until(lambda: keyboard_in_tree(app), what="the keyboard to stay in the project tree after the row's menu")
    shot(journey, "removed-from-poems")
    key("alt+Up")
    wait_until(lambda: (chosen_top(app, "gamma.md", "Notes", projects) or float("inf")) < folder_top(app),
               what="Alt+Up to move gamma.md's place in Notes above the folder")
    choose_from_menu_of(app, lambda: row_in(app, "gamma.md", "Notes", projects), ("Remove from Project",))
    wait_until(lambda: row_in(app, "gamma.md", "Essays", projects, chosen=True),
               what="gamma.md's place in Essays to show chosen once it left Notes")
    choose_from_menu_of(app, lambda: row_in(app, "gamma.md", "Essays", projects), ("Remove from Project",))
    wait_until(lambda: not sidebar_rows(app, "gamma.md"), what="gamma.md to be in no project")
    wait_until(lambda: keyboard_in_tree(app), what="the keyboard to stay in the project tree")
    check(app.frame("gamma.md") is not None, "gamma.md is still shown")
    move_up = move_up_item(app)
    wait_until(lambda: not move_up.getState().contains(pyatspi.STATE_SENSITIVE),
               what="Move Up in Project to be off with the document in no project")
    shot(journey, "in-no-project")
    key("Escape")
