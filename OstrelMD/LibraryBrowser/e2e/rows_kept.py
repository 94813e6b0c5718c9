"""While a document is selected in the cards and then in the table, files of its folder change
outside the application: one is renamed (as mv does) and the selected one is written to. The list
shows the new name, and the selected document's card or row stays the very same one (its
accessible object), still selected and focused, as do the cards and rows of the documents that did
not change, so a click aimed at one while the library refreshes still finds it."""

import os

import pyatspi

from ostrel_e2e import Journey, again_until, check, find_all, fresh_states, has_room, is_chosen, role, screenshot, wait_until, walk

from library_support import centre_click, document, start_with_folder

ENTRY_ROLES = ("list item", "grid cell", "table row", "table cell", "row")


def entry_of(node):
    """The card or row that holds the node: the object selection and focus are states of."""
    for _ in range(6):
        if node is None:
            return None
        if role(node) in ENTRY_ROLES:
            # A table's cell is in its row, which the selection and the focus are on.
            row = node.get_parent()
            return row if role(row) == "table row" else node
        node = node.get_parent()
    return None


def shown_entries(app, names):
    """Each shown document of `names` with the path of its card's or row's accessible object."""
    paths = {}
    for node in walk(app.accessible()):
        if node.name in names and has_room(node):
            entry = entry_of(node)
            if entry is not None:
                paths[node.name] = entry.path
    return paths


def shown(app, name):
    """Whether a card or row on screen shows the name (a table row shows it as a label)."""
    return any(has_room(node) for node in find_all(app.accessible(), lambda node: node.name == name
                                                    and role(node) in ("label",) + ENTRY_ROLES + ("panel", "group")))


def entry(app, name):
    node = document(app, name)
    return entry_of(node) or node


def selected_and_focused(node):
    states = fresh_states(node)
    return states.contains(pyatspi.STATE_SELECTED), states.contains(pyatspi.STATE_FOCUSED)


def change_outside(folder, old, new, written):
    """A rename and a write to the selected file, as mv and another program make them."""
    os.rename(os.path.join(folder, old), os.path.join(folder, new))
    with open(os.path.join(folder, written), "a") as handle:
        handle.write("\nWritten by another program.\n")


def keeps_rows(app, folder, view, selected, old, new, steady):
    """Selects `selected`, renames `old` to `new` outside and checks that the entries of
    `selected` and `steady` are the same objects afterwards, and `selected` still selected."""
    again_until(lambda: centre_click(entry(app, selected)), lambda: selected_and_focused(entry(app, selected))[0],
                f"{selected} to be the selected {view}")
    focused = selected_and_focused(entry(app, selected))[1]
    before = wait_until(lambda: (lambda paths: paths if len(paths) == len(steady) + 2 else None)(
        shown_entries(app, set(steady) | {selected, old})), what=f"every {view} on screen")
    change_outside(folder, old, new, selected)
    wait_until(lambda: shown(app, new) and not shown(app, old), what=f"the {view}s to show {new} for {old}")
    screenshot(os.path.join(app.journey.artifacts, f"library-rows-kept-{view}.png"))
    after = shown_entries(app, set(steady) | {selected})
    for name in [selected] + steady:
        check(after.get(name) == before[name], f"the {view} of {name} is the same one after the refresh "
              f"({before[name]} then {after.get(name)})")
    now_selected, now_focused = selected_and_focused(entry(app, selected))
    check(now_selected, f"{selected} is still the selected {view}")
    check(now_focused or not focused, f"the {view} of {selected} keeps the keyboard focus")


with Journey("library-rows-kept") as journey:
    app, folder = start_with_folder(journey, "Notes", {name: f"# {name}\n" for name in
                                                       ("alpha.md", "beta.md", "delta.md", "gamma.md")})
    document(app, "alpha.md")
    document(app, "gamma.md")

    keeps_rows(app, folder, "card", "alpha.md", "beta.md", "epsilon.md", ["delta.md", "gamma.md"])

    view_list = app.find(lambda node: node.name == "List" and role(node) in ("toggle button", "push button") and has_room(node),
                         "the view picker's List button")
    again_until(lambda: centre_click(view_list), lambda: is_chosen(view_list), "the List view to be chosen", timeout=8)
    app.find(lambda node: node.name == "Documents" and role(node) in ("table", "tree table") and has_room(node), "the table")
    document(app, "gamma.md")
    keeps_rows(app, folder, "row", "gamma.md", "epsilon.md", "zeta.md", ["alpha.md", "delta.md"])
