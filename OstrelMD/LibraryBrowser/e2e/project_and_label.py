"""New Project… from the sidebar makes a project; Add to Project in the document list's context
menu puts a document in it; New Label… from the list's Labels submenu makes a label on the
document, its card shows the label as a chip, and the label's scope lists it. The toolbar's Info
button opens the document's info, whose labels row (its menu button named "Labels") takes the
label off that document. File › Add to Project puts the open document in another project; with
no document shown it is off. A scope's row chosen while a document is shown lists that scope
again, the scope the document was opened from too."""

import os

import pyatspi

from ostrel_e2e import (Journey, again_until, check, click, do_action, find_all, has_room, is_chosen, key, role, screenshot,
                        wait_until, settled_extents)

from library_support import (centre_click, choose_from_context_menu, document, listed, new_project, open_from_list,
                             press, set_text, start_with_folder)


def sidebar_row(app, name):
    return app.find(lambda node: node.name == name and role(node) in ("list item", "label", "table cell",
                                                                     "tree item", "row header"),
                    f"the sidebar's row '{name}'")


def choose_row(app, name):
    x, y, width, height = settled_extents(sidebar_row(app, name))
    click(x + width // 2, y + height // 2)


with Journey("library-project-and-label") as journey:
    app, folder = start_with_folder(journey, "Notes", {"alpha.md": "# Alpha\n", "beta.md": "# Beta\n"})
    document(app, "alpha.md")

    # With no document shown, File › Add to Project is off: there is nothing to add.
    file_menu = app.find(lambda node: role(node) == "menu item" and node.name == "File", "the File menu")

    def add_to_project_item():
        found = find_all(app.accessible(), lambda node: role(node) == "menu item" and node.name == "Add to Project"
                         and has_room(node))
        return found[0] if found else None
    again_until(lambda: centre_click(file_menu), add_to_project_item, "the File menu's Add to Project")
    wait_until(lambda: not add_to_project_item().getState().contains(pyatspi.STATE_SENSITIVE),
               what="Add to Project to be off with no document shown")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-no-document-menu.png"))
    key("Escape")
    wait_until(lambda: add_to_project_item() is None, what="the File menu to close")

    # New Project… from the sidebar's add menu.
    new_project(app, "Essays")
    sidebar_row(app, "Essays")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-project.png"))

    # The list's Add to Project puts alpha.md in it.
    choose_from_context_menu(app, "alpha.md", "Add to Project", "Essays")
    choose_row(app, "Essays")
    wait_until(lambda: listed(app, "alpha.md") and not listed(app, "beta.md"),
               what="the project's scope to list alpha.md alone")

    # The project's row chosen again while its document is shown lists the project again.
    open_from_list(app, "alpha.md")
    choose_row(app, "Essays")
    wait_until(lambda: app.frame("alpha.md") is None and listed(app, "alpha.md"),
               what="the project's row to list the project again over the document opened from it")

    # New Label… from the list's Labels submenu, for the same document.
    choose_from_context_menu(app, "alpha.md", "Labels", "New Label\u2026")
    name = app.find(lambda node: role(node) == "text" and node.description == "newLabel.name", "the New Label sheet's name")
    app.wait_for_frame("New Label")
    set_text(name, "Urgent")
    press(app, "Create", "the New Label sheet's Create button")
    label = app.find(lambda node: node.name == "Urgent, 1", "the label's row, counting one document")
    app.find(lambda node: node.name == "Labels: Urgent" and has_room(node), "the card's chip of the label")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-labelled.png"))

    # Side by side in Home, the card with a chip and the card without one line up: their names
    # stand at the same height.
    choose_row(app, "Home")
    app.find(lambda node: node.name == "Labels: Urgent" and has_room(node), "the card's chip in Home")

    def name_top(name):
        labels = find_all(app.accessible(), lambda node: role(node) == "label" and node.name == name and has_room(node))
        return settled_extents(labels[0])[1] if labels else None

    wait_until(lambda: name_top("alpha.md") is not None and name_top("beta.md") is not None,
               what="both cards' names in Home")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-home.png"))
    alpha, beta = name_top("alpha.md"), name_top("beta.md")
    check(alpha == beta, f"the cards' names line up: alpha.md at {alpha}, beta.md at {beta}")

    # Home chosen while a document opened from Home is shown lists Home again.
    open_from_list(app, "alpha.md")
    check(not listed(app, "beta.md"), "the document covers the list")
    choose_row(app, "Home")
    wait_until(lambda: app.frame("alpha.md") is None and listed(app, "beta.md"),
               what="Home's row to list Home again over the document opened from it")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-home-again.png"))

    choose_row(app, "Urgent, 1")
    wait_until(lambda: listed(app, "alpha.md") and not listed(app, "beta.md"),
               what="the label's scope to list alpha.md alone")
    heading = app.find(lambda node: role(node) == "label" and node.name == "Urgent", "the list titled by the label")
    check(heading is not None, "the list shows the label's scope")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-scope.png"))

    # The table's rows carry the label too: as chips beside the picture, as dots without it.
    for style in ("List with Previews", "List"):
        picker = app.find(lambda node: node.name == style and role(node) in ("toggle button", "push button")
                          and has_room(node), f"the view picker's {style} button")
        again_until(lambda: centre_click(picker), lambda: is_chosen(picker), f"the {style} view to be chosen", timeout=8)
        app.find(lambda node: node.name == "Labels: Urgent" and role(node) != "label" and has_room(node),
                 f"the row's label in {style}")
        screenshot(os.path.join(journey.artifacts, f"library-project-and-label-{style.lower().replace(' ', '-')}.png"))

    # The document's info, from the toolbar's Info button: its numbers, and its labels row, whose
    # remove button takes the label off this document.
    open_from_list(app, "alpha.md")
    info = app.find(lambda node: node.name == "Info" and role(node) in ("push button", "toggle button") and has_room(node),
                    "the toolbar's Info button")

    def remove_button():
        found = find_all(app.accessible(), lambda node: role(node) == "push button" and node.name == "Remove Urgent"
                         and has_room(node))
        return found[0] if found else None
    again_until(lambda: centre_click(info), remove_button, "the document info with its labels row")
    app.find(lambda node: role(node) == "label" and node.name == "Words" and has_room(node), "the info's word count")
    # The labels row's menu button is named for a screen reader, not by its toolkit class.
    labels_button = app.find(lambda node: node.description == "info.labels.add" and has_room(node),
                             "the info's Labels menu button")
    check(labels_button.name == "Labels", f"the info's Labels menu button is named {labels_button.name!r}")
    generic = [node.name for node in find_all(app.accessible(), lambda node: role(node) in ("push button", "toggle button")
                                               and (node.name or "").startswith(("Gtk", "Adw"))) if has_room(node)]
    check(not generic, f"every control of the info is named: {generic}")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-info.png"))
    do_action(remove_button(), "click")
    app.find(lambda node: role(node) == "label" and node.name == "No labels" and has_room(node),
             "the labels row without the label")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-info-removed.png"))
    key("Escape")
    wait_until(lambda: not find_all(app.accessible(), lambda node: node.name == "No labels" and has_room(node)),
               what="the info to close")

    # The menu bar's Add to Project lists the library's projects, a new one too, for the open document.
    new_project(app, "Reading")
    sidebar_row(app, "Reading")
    app.choose_menu("File", "Add to Project", "Reading", frame=app.wait_for_frame("alpha.md"))
    # The table names its documents in no cell the desktop reads: the list's heading and count say
    # what it holds.
    def shown_label(text):
        return find_all(app.accessible(), lambda node: role(node) == "label" and node.name == text and has_room(node))
    # The closed menu's row of the project may still be found where the sidebar's was looked for.
    again_until(lambda: choose_row(app, "Reading"), lambda: shown_label("Reading") and shown_label("1 document"),
                "the project added from the File menu to list its one document")
    screenshot(os.path.join(journey.artifacts, "library-project-and-label-file-menu.png"))
