"""The toolbar's Add to Project menu and File › Add to Project show each project with its symbol
beside its name, as the sidebar shows it, and the project's item adds the document to it."""

import os

from ostrel_e2e import Journey, again_until, check_no_toolkit_names, click, do_action, find_all, has_room, key, role, \
    screenshot, settled_extents, wait_until, walk

from library_support import centre_click, listed, new_project, open_from_list, start_with_folder


def project_item(app, name):
    found = find_all(app.accessible(), lambda node: role(node) == "menu item" and node.name == name
                     and has_room(node))
    return found[0] if found else None


def shows_symbol(item):
    """Whether a picture takes room inside the menu item, beside its name."""
    return item is not None and any(role(node) in ("image", "icon") and has_room(node) for node in walk(item, 4))


def sidebar_row(app, name):
    return app.find(lambda node: node.name == name and role(node) in ("list item", "label", "table cell",
                                                                     "tree item", "row header"),
                    f"the sidebar's row '{name}'")


def lists_alpha_alone(app, project):
    x, y, width, height = settled_extents(sidebar_row(app, project))
    click(x + width // 2, y + height // 2)
    wait_until(lambda: listed(app, "alpha.md") and not listed(app, "beta.md"),
               what=f"the project {project} to list alpha.md alone")


with Journey("library-add-to-project-symbols") as journey:
    app, folder = start_with_folder(journey, "Notes", {"alpha.md": "# Alpha\n", "beta.md": "# Beta\n"})
    new_project(app, "Garden")
    new_project(app, "Travel")
    window = open_from_list(app, "alpha.md")

    # The toolbar's menu.
    button = app.find(lambda node: role(node) == "push button" and node.name == "Add to Project" and has_room(node, 30),
                      "the toolbar's Add to Project button")
    again_until(lambda: centre_click(button), lambda: project_item(app, "Garden"), "the menu's item for the project")
    screenshot(os.path.join(journey.artifacts, "library-add-to-project-symbols-menu.png"))
    wait_until(lambda: shows_symbol(project_item(app, "Garden")), timeout=15,
               what="the project's symbol beside its name in the toolbar's menu")
    check_no_toolkit_names(app.accessible(), "the window with the toolbar's Add to Project menu open")
    do_action(project_item(app, "Garden"), "click")
    wait_until(lambda: project_item(app, "Garden") is None, what="the toolbar's menu to close")

    # The menu bar's.
    app.choose_menu("File", "Add to Project", frame=app.wait_for_frame("alpha.md"), submenu=True)
    wait_until(lambda: shows_symbol(project_item(app, "Travel")), timeout=15,
               what="the project's symbol beside its name in File › Add to Project")
    check_no_toolkit_names(app.accessible(), "the window with File › Add to Project open")
    screenshot(os.path.join(journey.artifacts, "library-add-to-project-symbols-file-menu.png"))
    do_action(project_item(app, "Travel"), "click")
    wait_until(lambda: project_item(app, "Travel") is None, what="the File menu to close")

    lists_alpha_alone(app, "Garden")
    lists_alpha_alone(app, "Travel")
    key("Escape")
