"""A project's document read in the window and then changed by another program while the
application runs is marked "Changed since you last read it" on its card and in the table once the
library looks at the disk again (at its periodic pass, every minute while the library has a
project), and the document read and left as it was is not; reading the changed one again takes
its mark away."""

import os

from ostrel_e2e import Journey, again_until, check, click, do_action, find_all, has_room, is_chosen, role, screenshot, \
    wait_until

from library_support import centre, new_project, open_from_list

CHANGED = "Changed since you last read it"
NAMES = ("alpha.md", "beta.md")
# The periodic pass comes a minute after the last one; a busy machine adds to that.
PASS_WAIT = 180


def shot(journey, name):
    screenshot(os.path.join(journey.artifacts, f"library-changed-since-read-{name}.png"))


def marked(app, name):
    """Whether the document list shows the changed mark beside `name` (in a card or a table row):
    the first node around a mark that holds a document's name says whose mark it is."""
    for mark in find_all(app.accessible(), lambda node: node.name == CHANGED and role(node) in ("image", "icon")
                         and has_room(node), limit=80):
        node = mark
        for _ in range(6):
            node = node.parent
            if node is None:
                break
            held = {each for each in NAMES if node.name == each
                    or find_all(node, lambda inner: inner.name == each and role(inner) == "label")}
            if held:
                if held == {name}:
                    return True
                break
    return False


def button(app, name, what):
    return app.find(lambda node: node.name == name and role(node) in ("push button", "toggle button") and has_room(node),
                    what)


with Journey("library-changed-since-read") as journey:
    app = journey.start_app()
    app.wait_until_ready()
    app.wait_for_frame("Ostrel MD")
    app.dismiss_splash()
    os.makedirs(os.path.join(journey.scratch, "Loose"), exist_ok=True)
    alpha = journey.file(os.path.join("Loose", "alpha.md"), "# Alpha\n")
    beta = journey.file(os.path.join("Loose", "beta.md"), "# Beta\n")
    check(journey.run_program(alpha) == 0, "alpha.md was handed to the window")
    app.wait_for_frame("alpha.md")
    new_project(app, "Reading")
    app.choose_menu("File", "Add to Project", "Reading", frame=app.wait_for_frame("alpha.md"))
    check(journey.run_program(beta) == 0, "beta.md was handed to the window")
    app.wait_for_frame("beta.md")

    # Both were read; another program changes the one the window no longer shows.
    with open(alpha, "a") as handle:
        handle.write("\nA line written by another program.\n")
    home = app.find(lambda node: node.name == "Home" and role(node) in ("list item", "label") and has_room(node),
                    "the sidebar's Home")
    again_until(lambda: click(*centre(home)), lambda: find_all(app.accessible(), lambda node: node.name == "alpha.md"
                                                              and role(node) == "label" and has_room(node)),
                "Home's cards", timeout=15)
    wait_until(lambda: marked(app, "alpha.md"), timeout=PASS_WAIT, what="alpha.md's card to say it changed since read")
    shot(journey, "cards")
    check(not marked(app, "beta.md"), "the document read and left as it was carries no mark")

    # The table marks it beside its name.
    view_list = button(app, "List", "the view picker's List button")
    again_until(lambda: click(*centre(view_list)), lambda: is_chosen(view_list), "the List view to be chosen", timeout=8)
    wait_until(lambda: marked(app, "alpha.md"), what="alpha.md's table row to say it changed since read")
    shot(journey, "table")

    # Read again, it is current.
    open_from_list(app, "alpha.md")
    do_action(button(app, "Back", "the window's Back button"), "click")
    wait_until(lambda: find_all(app.accessible(), lambda node: node.name == "alpha.md" and role(node) == "label"
                                and has_room(node)), what="the list again")
    wait_until(lambda: not marked(app, "alpha.md"), what="alpha.md's mark to go once it was read again")
